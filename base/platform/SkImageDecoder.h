// Host stand-in for the 2D library's image decoder, over libspng. It recognises PNG only.
//
//   SkMemoryStream stream(png, length, false);
//   SkImageDecoder* decoder = SkImageDecoder::Factory(&stream);   // null unless PNG
//   SkBitmap bitmap;
//   decoder->decode(&stream, &bitmap, SkBitmap::kRGB_565_Config,
//                   SkImageDecoder::kDecodePixels_Mode);
//
// Opaque pictures decode to kRGB_565 when that is preferred; pictures with alpha (grey+alpha,
// RGBA, or a tRNS chunk) and every other preference decode to premultiplied kARGB_8888.
// Decoding is bounded: see kMaxIconWidth and the limits beside it.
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

    // Largest picture decoded, per side; a header claiming more fails decode.
    static constexpr uint32_t kMaxIconWidth = 4096;
    static constexpr uint32_t kMaxIconHeight = 4096;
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

    // Decodes the picture from the stream's current position into `bitmap`, replacing its
    // contents. False on damaged, truncated or oversized data, leaving `bitmap` empty.
    bool decode(SkStream* stream, SkBitmap* bitmap, SkBitmap::Config pref, Mode mode);

protected:
    SkImageDecoder() = default;
    virtual bool onDecode(SkStream* stream, SkBitmap* bitmap, SkBitmap::Config pref, Mode mode) = 0;

private:
    int mSampleSize = 1;
};
