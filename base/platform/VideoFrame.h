// Host stand-in for the media framework's video-frame record. It owns its pixel block.
#pragma once

#include <cstdint>

namespace android {

class VideoFrame {
public:
    VideoFrame()
        : mWidth(0), mHeight(0), mDisplayWidth(0), mDisplayHeight(0), mSize(0), mData(nullptr),
          mRotationAngle(0) {}
    ~VideoFrame() { delete[] mData; }
    VideoFrame(const VideoFrame&) = delete;
    VideoFrame& operator=(const VideoFrame&) = delete;

    uint32_t mWidth;
    uint32_t mHeight;
    uint32_t mDisplayWidth;
    uint32_t mDisplayHeight;
    uint32_t mSize;
    uint8_t* mData;
    int32_t mRotationAngle;
};

}  // namespace android
