// Writes PNG files in memory, for test fixtures, the demo icons and tools.
//
//   RgbaImage image = GradientImage(160, 120);
//   std::vector<uint8_t> png;
//   EncodePng(image, {PngLayout::kPalette8}, &png);
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TARN {

// 8-bit R, G, B, A per pixel, rows top to bottom without padding.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;

    const uint8_t* At(uint32_t x, uint32_t y) const {
        return &pixels[(static_cast<size_t>(y) * width + x) * 4];
    }
    uint8_t* At(uint32_t x, uint32_t y) {
        return &pixels[(static_cast<size_t>(y) * width + x) * 4];
    }
};

RgbaImage SolidImage(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b,
                     uint8_t a = 255);
// Red rises left to right, green top to bottom, blue falls along the diagonal; every pixel
// has the given alpha.
RgbaImage GradientImage(uint32_t width, uint32_t height, uint8_t a = 255);

enum class PngLayout {
    kRgb8,        // truecolour, alpha dropped
    kRgba8,       // truecolour with alpha
    kGrey8,       // greyscale from the red channel
    kGreyAlpha8,  // greyscale from the red channel, with alpha
    kPalette8,    // the image's distinct colours (at most 256); tRNS when any is translucent
    kRgb16,       // 16-bit truecolour, each sample v written as v * 257
    kRgba16,      // 16-bit truecolour with alpha, likewise
};

struct PngOptions {
    PngLayout layout = PngLayout::kRgb8;
    bool interlaced = false;  // Adam7
    // kRgb8 and kGrey8 only: a tRNS chunk that makes this colour transparent (grey uses r).
    bool transparentKey = false;
    uint8_t keyR = 0, keyG = 0, keyB = 0;
};

// Encodes `image` into `png` (replacing its contents); false when the image does not fit the
// layout (more than 256 colours for a palette) or the encoder fails.
bool EncodePng(const RgbaImage& image, const PngOptions& options, std::vector<uint8_t>* png);

}  // namespace TARN
