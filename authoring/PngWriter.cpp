/*
 * Builds RGBA images and encodes them to PNG in memory with libspng. EncodePng first turns the
 * pixels into rows of the chosen layout, either palette indices or copied channels, then hands the
 * header, the optional palette and transparency, and the rows to an encoder context. Input that
 * does not fit the layout is refused before that context exists, so those early returns have
 * nothing to release. The output is cleared first and filled last, so it is empty after a failure.
 */
#include "authoring/PngWriter.h"

#include <spng.h>

#include <cstdlib>
#include <map>

namespace TARN {

RgbaImage SolidImage(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = r;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = b;
        image.pixels[i + 3] = a;
    }
    return image;
}

RgbaImage GradientImage(uint32_t width, uint32_t height, uint8_t a) {
    RgbaImage image = SolidImage(width, height, 0, 0, 0, a);
    // Dividing by the last index gives the last column the full 255: at width 160, x = 159 yields
    // 159 * 255 / 159. A side of 1 divides by 1 instead of 0 and its channel stays 0.
    const uint32_t w = width > 1 ? width - 1 : 1;
    const uint32_t h = height > 1 ? height - 1 : 1;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = image.At(x, y);
            p[0] = static_cast<uint8_t>(x * 255u / w);
            p[1] = static_cast<uint8_t>(y * 255u / h);
            // Halving the sum keeps blue in range: 255 at the top left, and 255 - (255 + 255) / 2
            // = 0 at the bottom right when both sides exceed 1.
            p[2] = static_cast<uint8_t>(255u - (x * 255u / w + y * 255u / h) / 2);
        }
    }
    return image;
}

namespace {

struct Layout {
    uint8_t colourType;
    uint8_t bitDepth;
    size_t samples;  // per pixel in the encoded rows
};

Layout LayoutOf(PngLayout layout) {
    switch (layout) {
        case PngLayout::kRgb8:
            return {SPNG_COLOR_TYPE_TRUECOLOR, 8, 3};
        case PngLayout::kRgba8:
            return {SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, 4};
        case PngLayout::kGrey8:
            return {SPNG_COLOR_TYPE_GRAYSCALE, 8, 1};
        case PngLayout::kGreyAlpha8:
            return {SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, 2};
        case PngLayout::kPalette8:
            return {SPNG_COLOR_TYPE_INDEXED, 8, 1};
        case PngLayout::kRgb16:
            return {SPNG_COLOR_TYPE_TRUECOLOR, 16, 3};
        case PngLayout::kRgba16:
            return {SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, 4};
    }
    return {SPNG_COLOR_TYPE_TRUECOLOR, 8, 3};
}

// Which RGBA channels each encoded sample takes, in order.
const size_t* ChannelsOf(PngLayout layout) {
    static const size_t kRgb[] = {0, 1, 2};
    static const size_t kRgba[] = {0, 1, 2, 3};
    static const size_t kGreyAlpha[] = {0, 3};
    switch (layout) {
        case PngLayout::kRgb8:
        case PngLayout::kRgb16:
            return kRgb;
        case PngLayout::kGreyAlpha8:
            return kGreyAlpha;
        default:
            // kGrey8 has one sample per pixel, so it reads only the first entry, red.
            return kRgba;
    }
}

// Replaces each pixel by its palette index; false beyond 256 colours.
bool BuildPalette(const RgbaImage& image, spng_plte* plte, spng_trns* trns, bool* translucent,
                  std::vector<uint8_t>* indices) {
    std::map<uint32_t, uint8_t> seen;
    *translucent = false;
    indices->clear();
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        const uint8_t* p = &image.pixels[i];
        // Alpha is part of the key, so one colour at two opacities takes two palette entries.
        const uint32_t key =
            uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
        auto found = seen.find(key);
        if (found == seen.end()) {
            // Tested only for a new colour: the 256th gets index 255, and a 257th would not fit
            // the uint8_t index.
            if (seen.size() == 256) return false;
            const uint8_t index = static_cast<uint8_t>(seen.size());
            plte->entries[index] = {p[0], p[1], p[2], 0};
            trns->type3_alpha[index] = p[3];
            if (p[3] != 255) *translucent = true;
            found = seen.emplace(key, index).first;
        }
        indices->push_back(found->second);
    }
    plte->n_entries = static_cast<uint32_t>(seen.size());
    // Each palette entry has an alpha, opaque ones included, so the two counts match.
    trns->n_type3_entries = plte->n_entries;
    return true;
}

}  // namespace

bool EncodePng(const RgbaImage& image, const PngOptions& options, std::vector<uint8_t>* png) {
    png->clear();
    const Layout layout = LayoutOf(options.layout);
    const size_t pixelCount = static_cast<size_t>(image.width) * image.height;
    // The row loop below indexes by width and height and BuildPalette steps four bytes at a time,
    // so a vector of another size could be read past its end.
    if (image.pixels.size() != pixelCount * 4) return false;

    spng_plte plte{};
    spng_trns trns{};
    bool withTrns = false;
    std::vector<uint8_t> rows;
    if (options.layout == PngLayout::kPalette8) {
        if (!BuildPalette(image, &plte, &trns, &withTrns, &rows)) return false;
    } else {
        const size_t* channels = ChannelsOf(options.layout);
        const size_t bytesPerSample = layout.bitDepth / 8;
        // For example, kRgba16 has 4 samples of 2 bytes, which makes 8 bytes per pixel.
        rows.reserve(pixelCount * layout.samples * bytesPerSample);
        for (size_t i = 0; i < pixelCount; ++i) {
            for (size_t s = 0; s < layout.samples; ++s) {
                const uint8_t value = image.pixels[i * 4 + channels[s]];
                // v * 257 has equal bytes, so byte order does not matter.
                for (size_t b = 0; b < bytesPerSample; ++b) rows.push_back(value);
            }
        }
        // A palette image takes its alpha from the pixels and ignores the key. The layouts that
        // cannot hold a key fail here instead of dropping it silently.
        if (options.transparentKey) {
            if (options.layout == PngLayout::kRgb8) {
                trns.red = options.keyR;
                trns.green = options.keyG;
                trns.blue = options.keyB;
            } else if (options.layout == PngLayout::kGrey8) {
                trns.gray = options.keyR;
            } else {
                return false;
            }
            withTrns = true;
        }
    }

    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (ctx == nullptr) return false;
    spng_ihdr ihdr{};
    ihdr.width = image.width;
    ihdr.height = image.height;
    ihdr.bit_depth = layout.bitDepth;
    ihdr.color_type = layout.colourType;
    ihdr.interlace_method = options.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;

    bool ok = spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1) == 0 && spng_set_ihdr(ctx, &ihdr) == 0;
    // The palette follows the header and precedes the transparency, because tRNS alphas of an
    // indexed image refer to palette entries.
    if (ok && options.layout == PngLayout::kPalette8) ok = spng_set_plte(ctx, &plte) == 0;
    if (ok && withTrns) ok = spng_set_trns(ctx, &trns) == 0;
    if (ok) {
        // SPNG_FMT_PNG says that the rows already have the header's colour type and depth. The
        // finalize flag completes the file, so the buffer can be fetched next.
        ok = spng_encode_image(ctx, rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) ==
             0;
    }
    if (ok) {
        size_t length = 0;
        int error = 0;
        void* buffer = spng_get_png_buffer(ctx, &length, &error);
        ok = buffer != nullptr && error == 0;
        if (ok) {
            const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
            png->assign(bytes, bytes + length);
        }
        // libspng hands ownership of this buffer to the caller, so it is freed once copied; free
        // accepts null.
        free(buffer);
    }
    // No step since the context was made returns early, so success and failure both release it
    // here.
    spng_ctx_free(ctx);
    return ok;
}

}  // namespace TARN
