// Artwork formats, the names extracted artworks get, and writing them and the decoded icon.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/OutputFile.h"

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

// DIR/<source>.<kind>-<item>-<position><ext>, where <source> is the probed file's path as it
// was given or found under a directory given (so two inputs never share a name), without
// leading slashes or "." parts, and with ".." parts written as "__".
std::string ArtworkFileName(const std::string& dir, const std::string& sourcePath, const char* kind,
                            int item, int position, const ArtworkFormat& format);

// Writes an output file safely (tools/common/OutputFile.h), making its directory first; never
// over the probed file or any of `otherInputs`. `replace` allows replacing another existing
// file.
bool WriteOutputFile(const std::string& path, const void* bytes, size_t size, bool replace,
                     const tarntools::FileIdentity& input,
                     const std::vector<tarntools::FileIdentity>& otherInputs, std::string* error);

// An RGB 5-6-5 frame as an 8-bit RGB PNG (channels expanded by bit replication).
bool EncodeIconPng(const android::VideoFrame& frame, std::vector<uint8_t>* png);

}  // namespace tarnprobe
