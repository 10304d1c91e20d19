// Finds and patches chunks of an encoded PNG, for fixtures that lie about their header or
// carry damaged image data behind a valid checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TARN {

constexpr size_t kNoPngChunk = static_cast<size_t>(-1);

// Offset of the first chunk of `type` (at its length field), or kNoPngChunk.
size_t FindPngChunk(const std::vector<uint8_t>& png, const char* type);
// Data length of the chunk at `offset`.
uint32_t PngChunkLength(const std::vector<uint8_t>& png, size_t offset);
// Recomputes the CRC of the chunk at `offset` after its type or data were edited.
void FixPngChunkCrc(std::vector<uint8_t>* png, size_t offset);
// Rewrites the IHDR width and height (and its CRC).
void SetPngSize(std::vector<uint8_t>* png, uint32_t width, uint32_t height);

}  // namespace TARN
