// Host stand-in for the 2D library's image decoder, over libspng. It recognises PNG only.
//
//   SkMemoryStream stream(png, length, false);
//   SkImageDecoder* decoder = SkImageDecoder::Factory(&stream);   // null unless PNG
//   SkBitmap bitmap;
//   decoder->decode(&stream, &bitmap, SkBitmap::kRGB_565_Config,
//                   SkImageDecoder::kDecodePixels_Mode);
//
// With kRGB_565 preferred every picture decodes to kRGB_565: pictures with alpha (grey+alpha,
// RGBA, or a tRNS chunk) premultiplied, then truncated, as a conversion of premultiplied
// kARGB_8888 would give. Every other preference decodes to premultiplied kARGB_8888. Rows are
// decoded one at a time straight into the bitmap's pixels (from its allocator, when the
// decoder has one), so a decode costs the bitmap and a few rows. Decoding is bounded: see
// kMaxIconPixels and the limits beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/platform/SkBitmap.h"
#include "base/platform/SkStream.h"

class SkImageDecoder {
  public:
    enum Mode {
        kDecodeBounds_Mode = 0,  // config and size only, no pixels
        kDecodePixels_Mode = 1,
    };

    // Largest picture decoded, in pixels (4096 x 4096, whose kRGB_565 pixels take 32 MiB); a
    // header claiming more fails decode, whatever its shape.
    static constexpr uint64_t kMaxIconPixels = uint64_t{4096} * 4096;
    // Widest row decoded: it bounds the rows the decoder keeps besides the bitmap (at most
    // 8 bytes a pixel each, in 16-bit RGBA), which a picture of one row would otherwise make
    // as large as the pixel limit.
    static constexpr uint32_t kMaxIconWidth = 65536;
    // Largest chunk other than image data, and the most chunk data kept in memory, per
    // picture (libspng wants the first no larger than the second).
    static constexpr size_t kMaxChunkBytes = 1u << 20;
    static constexpr size_t kMaxChunkCacheBytes = 4u << 20;

    // A decoder for the stream's format, or null. Peeks at the first bytes and rewinds.
    static SkImageDecoder* Factory(SkStreamRewindable* stream);

    virtual ~SkImageDecoder() {}

    // Keeps every n-th pixel of every n-th row (n below 1 counts as 1).
    void setSampleSize(int size) { mSampleSize = size < 1 ? 1 : size; }
    int getSampleSize() const { return mSampleSize; }
    // Where decode gets the bitmap's pixels; null (the default) gives the bitmap its own.
    void setAllocator(SkBitmap::Allocator* allocator) { mAllocator = allocator; }
    SkBitmap::Allocator* getAllocator() const { return mAllocator; }

    // Decodes the picture from the stream's current position into `bitmap`, replacing its
    // contents. False on damaged, truncated or oversized data, leaving `bitmap` empty.
    bool decode(SkStream* stream, SkBitmap* bitmap, SkBitmap::Config pref, Mode mode);

  protected:
    SkImageDecoder() = default;
    virtual bool onDecode(SkStream* stream, SkBitmap* bitmap, SkBitmap::Config pref, Mode mode) = 0;

  private:
    int mSampleSize = 1;
    SkBitmap::Allocator* mAllocator = nullptr;
};
