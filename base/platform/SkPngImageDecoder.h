// The PNG decoder behind SkImageDecoder::Factory, over libspng.
#pragma once

#include <cstddef>

#include "base/platform/SkImageDecoder.h"

class SkPngImageDecoder : public SkImageDecoder {
  public:
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Deflate expands at most 1032 times, so image data shorter than its scanlines / 1032
    // cannot hold the picture.
    static constexpr size_t kMaxDeflateRatio = 1032;

  protected:
    bool onDecode(SkStream* stream, SkBitmap* bitmap, SkBitmap::Config pref, Mode mode) override;
};
