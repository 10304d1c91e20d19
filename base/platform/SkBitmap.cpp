/*
 * Holds a pixel buffer with its format and size, and copies it between formats. A bitmap is first
 * configured, which drops any old pixels, and then given memory by allocPixels or setPixels. One
 * ownership flag decides whether freePixels frees that memory or merely forgets it.
 */
#include "base/platform/SkBitmap.h"

#include <cstdlib>
#include <cstring>
#include <utility>

SkBitmap::~SkBitmap() { freePixels(); }

void SkBitmap::freePixels() {
    if (mOwnsPixels) std::free(mPixels);
    mPixels = nullptr;
    mOwnsPixels = false;
}

int SkBitmap::BytesPerPixel(Config config) {
    switch (config) {
        case kA8_Config:
        case kIndex8_Config:
            return 1;
        case kRGB_565_Config:
        case kARGB_4444_Config:
            return 2;
        case kARGB_8888_Config:
            return 4;
        case kNo_Config:
            break;
    }
    return 0;
}

// Widths are multiplied in 64 bits so that a large one cannot wrap before the limit check. RGB_565
// rows round up to four bytes: width 3 gives 6, then 8. A result of 0 means an empty row, a format
// without pixels or a row over the limit.
unsigned int SkBitmap::ComputeRowBytes(Config config, int width) {
    if (width < 0) return 0;
    uint64_t bytes =
        uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(BytesPerPixel(config));
    if (config == kRGB_565_Config) bytes = (bytes + 3) & ~uint64_t{3};
    return bytes <= kMaxPixelBytes ? static_cast<unsigned int>(bytes) : 0;
}

bool SkBitmap::setConfig(Config config, int width, int height, unsigned int rowBytes,
                         SkAlphaType alphaType) {
    // Resetting first means that a rejected configuration leaves the bitmap empty, not half
    // changed.
    reset();
    if (width < 0 || height < 0 || BytesPerPixel(config) == 0) return false;
    const unsigned int minimum = ComputeRowBytes(config, width);
    // A zero minimum for a positive width can only be a row over the limit here, as the format was
    // checked above.
    if (minimum == 0 && width > 0) return false;
    // Zero asks for the tightest row; a larger stride is kept as given.
    if (rowBytes == 0) rowBytes = minimum;
    if (rowBytes < minimum) return false;
    if (uint64_t{rowBytes} * static_cast<uint32_t>(height) > kMaxPixelBytes) return false;
    mConfig = config;
    mAlphaType = alphaType;
    mWidth = width;
    mHeight = height;
    mRowBytes = rowBytes;
    return true;
}

bool SkBitmap::allocPixels(Allocator* allocator, SkColorTable* colorTable) {
    freePixels();
    const size_t size = getSize();
    if (size == 0) return false;
    // An allocator must both report success and leave pixels set on this bitmap.
    if (allocator != nullptr)
        return allocator->allocPixelRef(this, colorTable) && mPixels != nullptr;
    // Zeroed memory, owned by the bitmap and freed with it.
    mPixels = std::calloc(1, size);
    mOwnsPixels = mPixels != nullptr;
    return mOwnsPixels;
}

// The pixels are borrowed: freePixels has cleared the ownership flag, so the caller must keep them
// alive and free them.
void SkBitmap::setPixels(void* pixels) {
    freePixels();
    mPixels = pixels;
}

void SkBitmap::reset() {
    freePixels();
    mConfig = kNo_Config;
    mAlphaType = kUnknown_SkAlphaType;
    mWidth = mHeight = 0;
    mRowBytes = 0;
}

void SkBitmap::swap(SkBitmap& other) {
    std::swap(mConfig, other.mConfig);
    std::swap(mAlphaType, other.mAlphaType);
    std::swap(mWidth, other.mWidth);
    std::swap(mHeight, other.mHeight);
    std::swap(mRowBytes, other.mRowBytes);
    std::swap(mPixels, other.mPixels);
    // The flag travels with its pointer, so each buffer is still freed once, by whichever bitmap
    // ends up owning it.
    std::swap(mOwnsPixels, other.mOwnsPixels);
}

bool SkBitmap::canCopyTo(Config dst) const {
    if (mConfig == kNo_Config) return false;
    // Indexed bitmaps are refused even as a copy to their own format.
    if (dst == mConfig) return mConfig != kIndex8_Config;
    return mConfig == kARGB_8888_Config && dst == kRGB_565_Config;
}

bool SkBitmap::copyTo(SkBitmap* dst, Config dstConfig, Allocator* allocator) const {
    if (dst == nullptr || mPixels == nullptr || !canCopyTo(dstConfig)) return false;
    if (dst == this) return true;  // canCopyTo allows only the same config here

    SkBitmap fresh;
    SkBitmap* out = dst;
    // A destination that already has the right format, size and pixels is overwritten where it is,
    // keeping its buffer and stride.
    const bool inPlace = dst->mConfig == dstConfig && dst->mWidth == mWidth &&
                         dst->mHeight == mHeight && dst->mPixels != nullptr;
    if (!inPlace) {
        const SkAlphaType alpha = dstConfig == kRGB_565_Config ? kOpaque_SkAlphaType : mAlphaType;
        // The new pixels are built aside, so a failure here leaves the destination as it was.
        if (!fresh.setConfig(dstConfig, mWidth, mHeight, 0, alpha) ||
            !fresh.allocPixels(allocator)) {
            return false;
        }
        out = &fresh;
    }

    const size_t rowPixels = static_cast<size_t>(mWidth);
    // Rows are copied singly because the two strides may differ; padding bytes are not copied.
    for (int y = 0; y < mHeight; ++y) {
        const uint8_t* src =
            static_cast<const uint8_t*>(mPixels) + size_t{mRowBytes} * static_cast<size_t>(y);
        uint8_t* row =
            static_cast<uint8_t*>(out->mPixels) + size_t{out->mRowBytes} * static_cast<size_t>(y);
        if (dstConfig == mConfig) {
            std::memcpy(row, src, rowPixels * static_cast<size_t>(BytesPerPixel(mConfig)));
            continue;
        }
        // kARGB_8888 (premultiplied) to kRGB_565.
        for (size_t x = 0; x < rowPixels; ++x) {
            const uint16_t pixel = SkPack888To565(src[4 * x], src[4 * x + 1], src[4 * x + 2]);
            // Copied as bytes because a caller's stride need not keep rows aligned for 16-bit
            // writes.
            std::memcpy(row + 2 * x, &pixel, sizeof(pixel));
        }
    }
    // The destination's former pixels move into the local bitmap, whose destructor releases them
    // if owned.
    if (!inPlace) dst->swap(fresh);
    return true;
}
