// libFuzzer target: tarnmake's media reader and offset rewriting over a movie.
#include <cstddef>
#include <cstdint>

#include "fuzz/TarnmakeMediaHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TARN::fuzz::ExerciseTarnmakeMediaOnBytes(data, size);
    return 0;
}
