// Artwork formats, and writing artworks and the decoded icon to files.
#pragma once

#include <cstdint>
#include <string>

namespace android {
class VideoFrame;
}

namespace tarnprobe {

struct ArtworkFormat {
    const char* name;       // "png", "jpeg", "gif", "bmp" or "unknown"
    const char* extension;  // ".png", ..., ".bin"
    bool hasSize = false;   // width and height known (PNG)
    uint32_t width = 0;
    uint32_t height = 0;
};

ArtworkFormat SniffArtwork(const uint8_t* bytes, uint32_t size);

// Writes an artwork as DIR/<file>.<kind>-<item>-<position><ext>; `written` gets the path.
bool WriteArtwork(const std::string& dir, const std::string& sourcePath, const char* kind,
                  int item, int position, const ArtworkFormat& format, const uint8_t* bytes,
                  uint32_t size, std::string* written);

// Writes an RGB 5-6-5 frame as an 8-bit RGB PNG (channels expanded by bit replication).
bool WriteIconPng(const std::string& path, const android::VideoFrame& frame);

}  // namespace tarnprobe
