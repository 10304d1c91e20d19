# The hardening every build ships with: a stack protector, the fortified libc calls, and a
# read-only global offset table bound at load. The sanitizer and fuzzing builds leave them out:
# their runtimes do the checking there, and the protector's canaries only blur their reports.
if(NOT TARN_SANITIZE AND NOT TARN_FUZZ_INSTRUMENT)
  add_compile_options(-fstack-protector-strong)
  # The fortified calls need the optimiser; a Debug build would only warn that they are off.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()

# 64-bit ARM devices may run with 16 KiB pages (Android 15 and later): every loadable segment
# must be aligned to at least that, whatever the linker's default. Sanitizer builds too, since
# the loader refuses a misaligned library outright.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  add_link_options(-Wl,-z,max-page-size=16384)
endif()

# Android builds its media libraries with the integer-overflow sanitizers (and the bounds check)
# in trapping form: a wrap-around stops the process on the spot, with no runtime to link.
# TARN_SANITIZE_LIBRARY does the same for the library's own code only; the tests, the tools and
# the benchmarks wrap on purpose (hashes) and are left as they are.
set(TARN_SANITIZE_LIBRARY "" CACHE STRING
    "Trapping sanitizers for the library's code only, for example signed-integer-overflow,unsigned-integer-overflow,bounds")
set(TARN_LIBRARY_SANITIZE_OPTIONS)
if(TARN_SANITIZE_LIBRARY)
  set(TARN_LIBRARY_SANITIZE_OPTIONS -fsanitize=${TARN_SANITIZE_LIBRARY} -fsanitize-trap=all)
endif()
