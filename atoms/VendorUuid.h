// Recognising the vendor extended types of FormatConstants.h.
#pragma once

#include <cstring>

#include "atoms/FormatConstants.h"

namespace TARN {

// True when the 16-byte `uuid` is the vendor extended type `type`.
inline bool IsVendorUuid(const unsigned char* uuid, const ExtendedType& type) {
    return std::memcmp(uuid, type.data(), type.size()) == 0;
}

}  // namespace TARN
