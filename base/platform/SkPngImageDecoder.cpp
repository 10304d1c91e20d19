#include "base/platform/SkPngImageDecoder.h"

#include <spng.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Owns a libspng context.
class SpngContext {
  public:
    SpngContext() : mCtx(spng_ctx_new(0)) {}
    ~SpngContext() { spng_ctx_free(mCtx); }
    SpngContext(const SpngContext&) = delete;
    SpngContext& operator=(const SpngContext&) = delete;
    spng_ctx* get() const { return mCtx; }

  private:
    spng_ctx* mCtx;
};

// Owns a malloc'd block.
class HeapBlock {
  public:
    explicit HeapBlock(size_t size) : mData(static_cast<uint8_t*>(std::malloc(size))) {}
    ~HeapBlock() { std::free(mData); }
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
    uint8_t* get() const { return mData; }

  private:
    uint8_t* mData;
};

// libspng pulls its bytes through here, so it never sees more than the stream holds.
int ReadFromStream(spng_ctx* /*ctx*/, void* user, void* dest, size_t length) {
    SkStream* stream = static_cast<SkStream*>(user);
    uint8_t* out = static_cast<uint8_t*>(dest);
    size_t done = 0;
    while (done < length) {
        const size_t got = stream->read(out + done, length - done);
        if (got == 0) return SPNG_IO_EOF;
        done += got;
    }
    return 0;
}

// Bytes of filtered scanlines in the image data of a non-interlaced picture; an interlaced one
// has at least as many.
uint64_t ScanlineBytes(const spng_ihdr& ihdr) {
    uint64_t samples = 1;  // grey, palette
    if (ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR) samples = 3;
    if (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA) samples = 2;
    if (ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) samples = 4;
    const uint64_t rowBits = uint64_t{ihdr.width} * samples * ihdr.bit_depth;
    return uint64_t{ihdr.height} * (1 + (rowBits + 7) / 8);
}

uint8_t Premultiply(uint8_t colour, uint8_t alpha) {
    return static_cast<uint8_t>((unsigned{colour} * alpha + 127) / 255);
}

}  // namespace

bool SkPngImageDecoder::onDecode(SkStream* stream, SkBitmap* bitmap, SkBitmap::Config pref,
                                 Mode mode) {
    SpngContext context;
    spng_ctx* ctx = context.get();
    if (ctx == nullptr) return false;
    if (spng_set_image_limits(ctx, kMaxIconWidth, kMaxIconHeight) != 0 ||
        spng_set_chunk_limits(ctx, kMaxChunkBytes, kMaxChunkCacheBytes) != 0 ||
        spng_set_png_stream(ctx, ReadFromStream, stream) != 0) {
        return false;
    }

    spng_ihdr ihdr;
    if (spng_get_ihdr(ctx, &ihdr) != 0) return false;  // also refuses pictures over the limits
    spng_trns trns;
    const int trnsResult = spng_get_trns(ctx, &trns);
    if (trnsResult != 0 && trnsResult != SPNG_ECHUNKAVAIL) return false;
    const bool hasAlpha = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                          ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || trnsResult == 0;

    const SkBitmap::Config config = !hasAlpha && pref == SkBitmap::kRGB_565_Config
                                        ? SkBitmap::kRGB_565_Config
                                        : SkBitmap::kARGB_8888_Config;
    const uint32_t sample = static_cast<uint32_t>(getSampleSize());
    const uint32_t width = ihdr.width / sample > 0 ? ihdr.width / sample : 1;
    const uint32_t height = ihdr.height / sample > 0 ? ihdr.height / sample : 1;
    if (!bitmap->setConfig(config, static_cast<int>(width), static_cast<int>(height), 0,
                           hasAlpha ? kPremul_SkAlphaType : kOpaque_SkAlphaType)) {
        return false;
    }
    if (mode == kDecodeBounds_Mode) return true;

    if (stream->hasLength() && ScanlineBytes(ihdr) / kMaxDeflateRatio > stream->getLength()) {
        return false;  // far too short for its header: fail before allocating the picture
    }
    const int format = hasAlpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    const size_t channels = hasAlpha ? 4 : 3;
    size_t decodedSize = 0;
    if (spng_decoded_image_size(ctx, format, &decodedSize) != 0) return false;
    HeapBlock decoded(decodedSize);
    if (decoded.get() == nullptr) return false;
    if (spng_decode_image(ctx, decoded.get(), decodedSize, format,
                          hasAlpha ? SPNG_DECODE_TRNS : 0) != 0) {
        return false;
    }
    // Read on through IEND, so that a checksum or chunk damaged after the image data, or a
    // file cut short there, fails like any other.
    if (spng_decode_chunks(ctx) != 0) return false;
    if (!bitmap->allocPixels()) return false;

    const size_t sourceRow = size_t{ihdr.width} * channels;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = decoded.get() + sourceRow * (size_t{y} * sample);
        uint8_t* dst = static_cast<uint8_t*>(bitmap->getPixels()) + size_t{bitmap->rowBytes()} * y;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = src + size_t{x} * sample * channels;
            if (config == SkBitmap::kRGB_565_Config) {
                const uint16_t pixel = SkPack888To565(p[0], p[1], p[2]);
                std::memcpy(dst + 2 * size_t{x}, &pixel, sizeof(pixel));
            } else {
                const uint8_t alpha = hasAlpha ? p[3] : 255;
                uint8_t* out = dst + 4 * size_t{x};
                out[0] = Premultiply(p[0], alpha);
                out[1] = Premultiply(p[1], alpha);
                out[2] = Premultiply(p[2], alpha);
                out[3] = alpha;
            }
        }
    }
    return true;
}
