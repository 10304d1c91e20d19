// libFuzzer target: the icon decoder alone, with the conversion to RGB 5-6-5 that the
// retriever runs after it.
#include <cstddef>
#include <cstdint>

#include "fuzz/IconDecoderHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TARN::fuzz::ExerciseIconDecoderOnBytes(data, size);
    return 0;
}
