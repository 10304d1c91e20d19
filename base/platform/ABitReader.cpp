/*
 * Reads big-endian bit fields by moving one bit position through a borrowed byte range; the
 * position never passes the end, so the count of bits left cannot wrap.
 */
#include "base/platform/ABitReader.h"

namespace android {

ABitReader::ABitReader(unsigned char const* data, unsigned int size)
    : mData(data), mBitCount(static_cast<size_t>(size) * 8) {}

uint32_t ABitReader::getBits(unsigned int n) {
    if (n > 32 || n > numBitsLeft()) {
        mOverRead = true;
        return 0;
    }
    uint32_t value = 0;
    for (unsigned int i = 0; i < n; ++i, ++mBitPosition) {
        // From a first byte 0xB0, getBits(3) gathers 1, 0, 1 and returns 5.
        const unsigned int bit =
            static_cast<unsigned int>(mData[mBitPosition / 8] >> (7 - mBitPosition % 8)) & 1u;
        value = (value << 1) | bit;
    }
    return value;
}

size_t ABitReader::numBitsLeft() const { return mBitCount - mBitPosition; }

}  // namespace android
