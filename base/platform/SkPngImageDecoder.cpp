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

// colour * alpha / 255, rounded: (colour * alpha + 127) / 255, computed without a division
// (the two agree for every pair of 8-bit values) and without a branch, so that whole rows can
// be done a vector at a time.
[[gnu::always_inline]] inline uint8_t Premultiply(uint8_t colour, uint8_t alpha) {
    const unsigned t = unsigned{colour} * alpha + 128;
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// How one decoded pixel (RGB8 or RGBA8 from libspng) is stored in the bitmap.
enum class Store { k565, kPremultiplied565, k8888, kPremultiplied8888 };

template <Store kStore>
[[gnu::always_inline]] inline void StorePixel(const uint8_t* p, uint8_t* out) {
    if constexpr (kStore == Store::k565) {
        const uint16_t pixel = SkPack888To565(p[0], p[1], p[2]);
        std::memcpy(out, &pixel, sizeof(pixel));
    } else if constexpr (kStore == Store::kPremultiplied565) {
        const uint8_t a = p[3];
        const uint16_t pixel =
            SkPack888To565(Premultiply(p[0], a), Premultiply(p[1], a), Premultiply(p[2], a));
        std::memcpy(out, &pixel, sizeof(pixel));
    } else if constexpr (kStore == Store::k8888) {
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out[3] = 255;
    } else {
        const uint8_t a = p[3];
        out[0] = Premultiply(p[0], a);
        out[1] = Premultiply(p[1], a);
        out[2] = Premultiply(p[2], a);
        out[3] = a;
    }
}

// Which columns of a decoded row carry pixels: all of them, or those of one Adam7 pass (libspng
// puts a pass's pixels at their places in the row).
struct Columns {
    uint32_t first;
    uint32_t step;
};

constexpr Columns kAdam7Columns[7] = {{0, 8}, {4, 8}, {0, 4}, {2, 4}, {0, 2}, {1, 2}, {0, 1}};

// Stores the pixels of one decoded row that the bitmap keeps: output column x is source column
// x * sample, where the row carries it.
template <Store kStore>
void StoreRow(const uint8_t* row, Columns columns, uint32_t sample, uint32_t width, uint8_t* dst) {
    constexpr size_t kIn = kStore == Store::k565 || kStore == Store::k8888 ? 3 : 4;
    constexpr size_t kOut = kStore == Store::k565 || kStore == Store::kPremultiplied565 ? 2 : 4;
    if (sample == 1 && columns.step == 1) {  // every column: a loop the compiler can widen
        for (uint32_t x = 0; x < width; ++x) StorePixel<kStore>(row + kIn * x, dst + kOut * x);
        return;
    }
    if (sample == 1) {
        for (uint32_t x = columns.first; x < width; x += columns.step) {
            StorePixel<kStore>(row + kIn * x, dst + kOut * x);
        }
        return;
    }
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t source = x * sample;
        if (source < columns.first || (source - columns.first) % columns.step != 0) continue;
        StorePixel<kStore>(row + kIn * source, dst + kOut * x);
    }
}

// The same for a row of 8-bit palette indices, each stored as its entry of `palette` is.
template <size_t kOut>
void StoreIndexedRow(const uint8_t* row, Columns columns, uint32_t sample, uint32_t width,
                     const uint8_t (*palette)[4], uint8_t* dst) {
    if (sample == 1 && columns.step == 1) {
        for (uint32_t x = 0; x < width; ++x) std::memcpy(dst + kOut * x, palette[row[x]], kOut);
        return;
    }
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t source = x * sample;
        if (source < columns.first || (source - columns.first) % columns.step != 0) continue;
        std::memcpy(dst + kOut * x, palette[row[source]], kOut);
    }
}

// Each palette entry as the bitmap stores it, expanded as libspng would expand it to RGBA8:
// entries past the palette are opaque black, alpha from tRNS where it has one.
void StorePalette(Store store, const spng_plte& plte, const spng_trns* trns,
                  uint8_t (*palette)[4]) {
    for (uint32_t i = 0; i < 256; ++i) {
        uint8_t rgba[4] = {0, 0, 0, 255};
        if (i < plte.n_entries) {
            rgba[0] = plte.entries[i].red;
            rgba[1] = plte.entries[i].green;
            rgba[2] = plte.entries[i].blue;
        }
        if (trns != nullptr && i < trns->n_type3_entries) rgba[3] = trns->type3_alpha[i];
        switch (store) {
            case Store::k565:
                StorePixel<Store::k565>(rgba, palette[i]);
                break;
            case Store::kPremultiplied565:
                StorePixel<Store::kPremultiplied565>(rgba, palette[i]);
                break;
            case Store::k8888:
                StorePixel<Store::k8888>(rgba, palette[i]);
                break;
            case Store::kPremultiplied8888:
                StorePixel<Store::kPremultiplied8888>(rgba, palette[i]);
                break;
        }
    }
}

void StoreRow(Store store, const uint8_t* row, Columns columns, uint32_t sample, uint32_t width,
              uint8_t* dst) {
    switch (store) {
        case Store::k565:
            return StoreRow<Store::k565>(row, columns, sample, width, dst);
        case Store::kPremultiplied565:
            return StoreRow<Store::kPremultiplied565>(row, columns, sample, width, dst);
        case Store::k8888:
            return StoreRow<Store::k8888>(row, columns, sample, width, dst);
        case Store::kPremultiplied8888:
            return StoreRow<Store::kPremultiplied8888>(row, columns, sample, width, dst);
    }
}

}  // namespace

bool SkPngImageDecoder::onDecode(SkStream* stream, SkBitmap* bitmap, SkBitmap::Config pref,
                                 Mode mode) {
    SpngContext context;
    spng_ctx* ctx = context.get();
    if (ctx == nullptr) return false;
    const uint32_t mostRows = static_cast<uint32_t>(kMaxIconPixels);
    if (spng_set_image_limits(ctx, kMaxIconWidth, mostRows) != 0 ||
        spng_set_chunk_limits(ctx, kMaxChunkBytes, kMaxChunkCacheBytes) != 0 ||
        spng_set_png_stream(ctx, ReadFromStream, stream) != 0) {
        return false;
    }

    spng_ihdr ihdr;
    if (spng_get_ihdr(ctx, &ihdr) != 0) return false;  // also refuses pictures over the limits
    if (uint64_t{ihdr.width} * ihdr.height > kMaxIconPixels) return false;
    spng_trns trns;
    const int trnsResult = spng_get_trns(ctx, &trns);
    if (trnsResult != 0 && trnsResult != SPNG_ECHUNKAVAIL) return false;
    const bool hasAlpha = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                          ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || trnsResult == 0;

    const bool to565 = pref == SkBitmap::kRGB_565_Config;
    const SkBitmap::Config config = to565 ? SkBitmap::kRGB_565_Config : SkBitmap::kARGB_8888_Config;
    const SkAlphaType alphaType = to565 || !hasAlpha ? kOpaque_SkAlphaType : kPremul_SkAlphaType;
    const uint32_t sample = static_cast<uint32_t>(getSampleSize());
    const uint32_t width = ihdr.width / sample > 0 ? ihdr.width / sample : 1;
    const uint32_t height = ihdr.height / sample > 0 ? ihdr.height / sample : 1;
    if (!bitmap->setConfig(config, static_cast<int>(width), static_cast<int>(height), 0,
                           alphaType)) {
        return false;
    }
    if (mode == kDecodeBounds_Mode) return true;

    if (stream->hasLength() && ScanlineBytes(ihdr) / kMaxDeflateRatio > stream->getLength()) {
        return false;  // far too short for its header: fail before allocating the picture
    }
    const Store store = to565 ? (hasAlpha ? Store::kPremultiplied565 : Store::k565)
                              : (hasAlpha ? Store::kPremultiplied8888 : Store::k8888);
    // An 8-bit palette picture comes as its indices, each looked up in the palette stored once
    // as the bitmap keeps it, rather than expanded to RGBA and converted pixel by pixel.
    const bool indexed = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED && ihdr.bit_depth == 8;
    uint8_t palette[256][4];
    if (indexed) {
        spng_plte plte;
        if (spng_get_plte(ctx, &plte) != 0) return false;
        StorePalette(store, plte, trnsResult == 0 ? &trns : nullptr, palette);
    }
    const int format = indexed ? SPNG_FMT_PNG : hasAlpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    const size_t rowSize = size_t{ihdr.width} * (indexed ? 1 : hasAlpha ? 4 : 3);
    const int flags = !indexed && hasAlpha ? SPNG_DECODE_TRNS : 0;
    if (spng_decode_image(ctx, nullptr, 0, format, SPNG_DECODE_PROGRESSIVE | flags) != 0) {
        return false;
    }
    HeapBlock row(rowSize);
    if (row.get() == nullptr || !bitmap->allocPixels(getAllocator(), nullptr)) return false;
    uint8_t* pixels = static_cast<uint8_t*>(bitmap->getPixels());
    const size_t pixelBytes = size_t{width} * static_cast<size_t>(SkBitmap::BytesPerPixel(config));
    const size_t padding = bitmap->rowBytes() - pixelBytes;
    if (padding > 0) {  // an allocator's block comes as it is: the padding is set here
        for (uint32_t y = 0; y < height; ++y) {
            std::memset(pixels + size_t{bitmap->rowBytes()} * y + pixelBytes, 0, padding);
        }
    }

    const bool interlaced = ihdr.interlace_method != SPNG_INTERLACE_NONE;
    for (;;) {
        spng_row_info info;
        if (spng_get_row_info(ctx, &info) != 0) return false;
        const int result = spng_decode_row(ctx, row.get(), rowSize);
        if (result != 0 && result != SPNG_EOI) return false;
        const uint32_t y = info.row_num;
        if (y % sample == 0 && y / sample < height) {
            const Columns columns = interlaced ? kAdam7Columns[info.pass] : Columns{0, 1};
            uint8_t* out = pixels + size_t{bitmap->rowBytes()} * (y / sample);
            if (!indexed) {
                StoreRow(store, row.get(), columns, sample, width, out);
            } else if (to565) {
                StoreIndexedRow<2>(row.get(), columns, sample, width, palette, out);
            } else {
                StoreIndexedRow<4>(row.get(), columns, sample, width, palette, out);
            }
        }
        if (result == SPNG_EOI) break;
    }
    // Read on through IEND, so that a checksum or chunk damaged after the image data, or a
    // file cut short there, fails like any other.
    return spng_decode_chunks(ctx) == 0;
}
