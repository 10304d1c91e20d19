/*
 * Walks the chunks of a PNG held in a byte vector and edits them in place. The finder returns the
 * offset of a chunk's length field, and the other functions count from there: type at 4, data at
 * 8, CRC right after the data. Edits to type or data need the CRC step afterwards, which
 * SetPngSize does itself.
 */
#include "authoring/PngChunks.h"

#include <cstring>

namespace TARN {

namespace {

constexpr size_t kSignatureSize = 8;

uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint32_t{bytes[offset]} << 24 | uint32_t{bytes[offset + 1]} << 16 |
           uint32_t{bytes[offset + 2]} << 8 | bytes[offset + 3];
}

void WriteU32(std::vector<uint8_t>* bytes, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
        (*bytes)[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// CRC-32 as PNG defines it (ISO 3309), bit by bit: fixtures are small.
uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace

size_t FindPngChunk(const std::vector<uint8_t>& png, const char* type) {
    size_t offset = kSignatureSize;
    while (offset + 12 <= png.size()) {
        const uint32_t length = ReadU32(png, offset);
        if (std::memcmp(&png[offset + 4], type, 4) == 0) return offset;
        // Comparing by subtraction keeps a huge length from overflowing a sum. An IHDR at 8 with
        // 13 data bytes leads on to offset 33.
        if (length > png.size() - offset - 12) break;
        offset += 12 + size_t{length};
    }
    return kNoPngChunk;
}

uint32_t PngChunkLength(const std::vector<uint8_t>& png, size_t offset) {
    return ReadU32(png, offset);
}

void FixPngChunkCrc(std::vector<uint8_t>* png, size_t offset) {
    const uint32_t length = ReadU32(*png, offset);
    // The CRC covers type and data but not the length: for that IHDR, 17 bytes from offset 12,
    // stored at 29.
    WriteU32(png, offset + 8 + length, Crc32(&(*png)[offset + 4], 4 + size_t{length}));
}

void SetPngSize(std::vector<uint8_t>* png, uint32_t width, uint32_t height) {
    const size_t ihdr = FindPngChunk(*png, "IHDR");
    if (ihdr == kNoPngChunk) return;
    WriteU32(png, ihdr + 8, width);
    WriteU32(png, ihdr + 12, height);
    FixPngChunkCrc(png, ihdr);
}

}  // namespace TARN
