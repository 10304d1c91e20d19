// Under AddressSanitizer the suite refuses any allocation above 256 MB, so a size taken from a
// fixture that drives an allocation without being checked against the file aborts the run
// instead of passing on a machine with memory to spare. Leak checking is on as well, so any block
// the suite leaves behind fails it. Ignored in builds without ASan.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=256:detect_leaks=1";
}
