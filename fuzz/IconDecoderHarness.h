// Runs the icon decoder over one picture given as bytes, with the conversion to RGB 5-6-5 that
// the retriever runs after it. Shared by the fuzz target and the regression suite.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TARN::fuzz {

void ExerciseIconDecoderOnBytes(const uint8_t* data, size_t size);

}  // namespace TARN::fuzz
