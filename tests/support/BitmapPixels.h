// Reading a decoded bitmap's pixels in the tests.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/platform/SkBitmap.h"

namespace TARN::test {

// The RGB 5-6-5 pixel at (x, y), through the bitmap's row stride.
inline uint16_t Pixel565(const SkBitmap& bitmap, uint32_t x, uint32_t y) {
    uint16_t pixel;
    std::memcpy(&pixel,
                static_cast<const uint8_t*>(bitmap.getPixels()) + size_t{bitmap.rowBytes()} * y +
                    size_t{2} * x,
                sizeof(pixel));
    return pixel;
}

}  // namespace TARN::test
