// Runs tarnmake's media path over a movie given as bytes: the reader of the top level and the
// moov, then the writer over it with the moov in place and moved to the front, each with user
// metadata and an artwork inserted. Every chunk offset, track fragment base offset and random
// access moof offset of the output must name the bytes its input offset named. Shared by the
// fuzz target and the regression suite; a disagreement aborts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TARN::fuzz {

void ExerciseTarnmakeMediaOnBytes(const uint8_t* data, size_t size);

}  // namespace TARN::fuzz
