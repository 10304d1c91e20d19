// libFuzzer target: the icon decoder alone, with the conversion to RGB 5-6-5 that the
// retriever runs after it. After each mutation the chunk checksums are made right again, so
// that mutated headers and chunk data reach the decoder instead of failing their CRC.
#include <cstddef>
#include <cstdint>

#include "fuzz/IconDecoderHarness.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Rewrites the CRC of every whole chunk after the 8-byte signature.
void FixChunkCrcs(uint8_t* data, size_t size) {
    size_t offset = 8;
    while (offset + 12 <= size) {
        const uint64_t length = BigEndian32(data + offset);
        if (length > size - offset - 12) return;
        const uint32_t crc = Crc32(data + offset + 4, static_cast<size_t>(length) + 4);
        uint8_t* out = data + offset + 8 + length;
        for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        offset += 12 + static_cast<size_t>(length);
    }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int /*seed*/) {
    const size_t mutated = LLVMFuzzerMutate(data, size, maxSize);
    FixChunkCrcs(data, mutated);
    return mutated;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TARN::fuzz::ExerciseIconDecoderOnBytes(data, size);
    return 0;
}
