// Host stand-in for the 2D library's bitmap: a picture in one of a few pixel configs, owning
// its pixel block.
//
// Pixel layouts, rows top to bottom, each row rowBytes() long:
//   kRGB_565_Config    one 16-bit unit per pixel in host byte order: red in the top 5 bits,
//                      green in the middle 6, blue in the low 5. Rows are padded to 4 bytes.
//   kARGB_8888_Config  4 bytes per pixel in memory order R, G, B, A, colour premultiplied by
//                      alpha.
//   kA8_Config, kIndex8_Config  1 byte per pixel; kARGB_4444_Config  2 bytes per pixel.
#pragma once

#include <cstddef>
#include <cstdint>

class SkColorTable;

// One kRGB_565 pixel from 8-bit channels, truncated.
inline uint16_t SkPack888To565(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

enum SkAlphaType {
    kUnknown_SkAlphaType = 0,
    kOpaque_SkAlphaType = 1,
    kPremul_SkAlphaType = 2,
    kUnpremul_SkAlphaType = 3,
};

class SkBitmap {
  public:
    enum Config {
        kNo_Config,
        kA8_Config,
        kIndex8_Config,
        kRGB_565_Config,
        kARGB_4444_Config,
        kARGB_8888_Config,
    };

    // Provides the pixel block of a bitmap, for pixels that should land in memory the caller
    // keeps (the icon's frame): allocPixelRef sizes the block with getSize() and hands it over
    // with setPixels, or falls back to allocPixels(nullptr). Defined inline for the same reason
    // as the streams (SkStream.h).
    class Allocator {
      public:
        virtual ~Allocator() {}
        virtual bool allocPixelRef(SkBitmap* bitmap, SkColorTable* colorTable) = 0;
    };

    // The largest pixel block a bitmap describes; larger pictures fail setConfig.
    static constexpr size_t kMaxPixelBytes = 0x7FFFFFFF;

    SkBitmap() = default;
    ~SkBitmap();
    SkBitmap(const SkBitmap&) = delete;
    SkBitmap& operator=(const SkBitmap&) = delete;

    Config config() const { return mConfig; }
    SkAlphaType alphaType() const { return mAlphaType; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    // Bytes from one row to the next.
    unsigned int rowBytes() const { return mRowBytes; }
    // rowBytes() * height(): the size of the pixel block.
    size_t getSize() const { return size_t{mRowBytes} * static_cast<size_t>(mHeight); }
    void* getPixels() const { return mPixels; }

    static int BytesPerPixel(Config config);
    // Smallest row for `width` pixels (565 rows padded to 4 bytes); 0 when it cannot be
    // represented.
    static unsigned int ComputeRowBytes(Config config, int width);

    // Describes the picture and frees any pixels. `rowBytes` 0 means computed; a smaller row
    // than the pixels need, a negative size, or a block over kMaxPixelBytes leaves the bitmap
    // empty and returns false.
    bool setConfig(Config config, int width, int height, unsigned int rowBytes = 0,
                   SkAlphaType alphaType = kPremul_SkAlphaType);
    // Gives the bitmap a pixel block for the current config: a zeroed block of its own, or with
    // an allocator whatever that provides. False when there is nothing to allocate or no memory.
    bool allocPixels(Allocator* allocator = nullptr, SkColorTable* colorTable = nullptr);
    // Uses `pixels`, getSize() bytes that the caller keeps and frees, as the pixel block; frees
    // any block of the bitmap's own.
    void setPixels(void* pixels);
    // Frees pixels and config.
    void reset();
    void swap(SkBitmap& other);

    // Whether copyTo can produce `dst`: the same config (except kIndex8, which needs a colour
    // table), or kARGB_8888 to kRGB_565.
    bool canCopyTo(Config dst) const;
    // Copies the pixels into `dst` in config `dstConfig`. If `dst` already has that config,
    // this size and pixels, they are written in place; otherwise `dst` is reconfigured and
    // given new pixels. Channels are truncated (r >> 3, g >> 2, b >> 3).
    bool copyTo(SkBitmap* dst, Config dstConfig, Allocator* allocator = nullptr) const;

  private:
    void freePixels();

    Config mConfig = kNo_Config;
    SkAlphaType mAlphaType = kUnknown_SkAlphaType;
    int mWidth = 0;
    int mHeight = 0;
    unsigned int mRowBytes = 0;
    void* mPixels = nullptr;
    bool mOwnsPixels = false;  // mPixels came from allocPixels(nullptr) and is freed here
};
