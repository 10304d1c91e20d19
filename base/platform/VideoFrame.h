// The media framework's video-frame record: the framework's own header where the build names
// it (TARN_VIDEOFRAME_HEADER; docs/android.md says what the library needs of it), otherwise the
// library's own record below. It owns its pixel block.
#pragma once

#include "base/platform/PlatformConfig.h"

#ifdef TARN_VIDEOFRAME_HEADER
#include TARN_VIDEOFRAME_HEADER
#else

#include <cstdint>

namespace android {

/// A decoded picture as the media framework passes it around: `mWidth` x `mHeight` pixels of
/// RGB 5-6-5 (one 16-bit unit per pixel in the host's byte order, red in the top 5 bits), `mSize`
/// bytes at `mData`.
/// The frame owns `mData` and frees it when deleted; whoever receives a frame deletes it.
class VideoFrame {
  public:
    VideoFrame()
        : mWidth(0),
          mHeight(0),
          mDisplayWidth(0),
          mDisplayHeight(0),
          mSize(0),
          mData(nullptr),
          mRotationAngle(0) {}
    ~VideoFrame() { delete[] mData; }
    VideoFrame(const VideoFrame&) = delete;
    VideoFrame& operator=(const VideoFrame&) = delete;

    uint32_t mWidth;          ///< pixels per row
    uint32_t mHeight;         ///< rows
    uint32_t mDisplayWidth;   ///< width to show the picture at (the same as mWidth)
    uint32_t mDisplayHeight;  ///< height to show the picture at (the same as mHeight)
    uint32_t mSize;           ///< bytes at mData: the row stride times mHeight
    uint8_t* mData;           ///< the pixels, owned by the frame
    int32_t mRotationAngle;   ///< degrees clockwise; always 0 for icons
};

}  // namespace android

#endif  // TARN_VIDEOFRAME_HEADER
