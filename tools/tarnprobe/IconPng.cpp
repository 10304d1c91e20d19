#include "tools/tarnprobe/IconPng.h"

#include <spng.h>

#include <cstdlib>
#include <cstring>

namespace tarnprobe {

bool EncodeIconPng(uint32_t width, uint32_t height, const uint8_t* pixels, size_t size,
                   std::vector<uint8_t>* out) {
    if (pixels == nullptr || width == 0 || height == 0) return false;
    const size_t stride = size / height;
    if (stride < static_cast<size_t>(width) * 2) return false;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + y * stride;
        for (uint32_t x = 0; x < width; ++x) {
            uint16_t pixel;
            std::memcpy(&pixel, row + 2 * x, 2);
            const uint8_t r = static_cast<uint8_t>((pixel >> 11) & 0x1F);
            const uint8_t g = static_cast<uint8_t>((pixel >> 5) & 0x3F);
            const uint8_t b = static_cast<uint8_t>(pixel & 0x1F);
            uint8_t* to = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            to[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
            to[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
            to[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
        }
    }

    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (ctx == nullptr) return false;
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    int error = spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    size_t pngSize = 0;
    void* png = error == 0 ? spng_get_png_buffer(ctx, &pngSize, &error) : nullptr;
    spng_ctx_free(ctx);
    if (png == nullptr) return false;
    const auto* bytes = static_cast<const uint8_t*>(png);
    out->assign(bytes, bytes + pngSize);
    std::free(png);
    return true;
}

}  // namespace tarnprobe
