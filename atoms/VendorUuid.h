// The vendor extended types: four letters naming the atom, then twelve bytes shared by all.
#pragma once

#include <cstring>

namespace TARN {

// True when the 16-byte `uuid` is the vendor extended type named by the four letters `name`.
inline bool IsVendorUuid(const unsigned char* uuid, const char* name) {
    static const unsigned char kTail[12] = {0x21, 0xD2, 0x4F, 0xCE, 0xBB, 0x88,
                                            0x69, 0x5C, 0xFA, 0xC9, 0xC7, 0x40};
    return std::memcmp(uuid, name, 4) == 0 && std::memcmp(uuid + 4, kTail, 12) == 0;
}

}  // namespace TARN
