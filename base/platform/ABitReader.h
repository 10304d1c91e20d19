// Host stand-in for android::ABitReader (libstagefright_foundation): reads a byte range most
// significant bit first. It never reads outside its range: a read of more bits than are left
// returns 0, consumes nothing and sets overRead().
#pragma once

#include <cstddef>
#include <cstdint>

namespace android {

class ABitReader {
  public:
    ABitReader(unsigned char const* data, unsigned int size);

    // The next n bits (n at most 32) as an unsigned number.
    uint32_t getBits(unsigned int n);
    size_t numBitsLeft() const;
    // True once a read asked for more bits than were left.
    bool overRead() const { return mOverRead; }

  private:
    unsigned char const* mData;
    size_t mBitCount;
    size_t mBitPosition = 0;
    bool mOverRead = false;
};

}  // namespace android
