// Runs the ES descriptor parser and the AudioSpecificConfig walk over the bytes that follow an
// esds atom's version and flags. Shared by the fuzz target and the regression suite.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TARN::fuzz {

void ExerciseEsdsOnBytes(const uint8_t* data, size_t size);

}  // namespace TARN::fuzz
