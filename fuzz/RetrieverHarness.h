// Runs the whole retriever over one file given as bytes: a descriptor window over the input,
// every standard key, the Tarn queries over a range of types, tracks and items, the icon, and
// the profile-only walk of the pixel aspect ratio query.
// Shared by the fuzz target and the regression suite.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TARN::fuzz {

void ExerciseRetrieverOnBytes(const uint8_t* data, size_t size);

}  // namespace TARN::fuzz
