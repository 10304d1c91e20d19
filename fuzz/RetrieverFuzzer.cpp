// libFuzzer target: the whole retriever on a file given as bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz/RetrieverHarness.h"
#include "retriever/TarnHostHooks.h"

namespace {
void Quiet(int, const char*, const char*) {}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TARN::setLogSink(Quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TARN::fuzz::ExerciseRetrieverOnBytes(data, size);
    return 0;
}
