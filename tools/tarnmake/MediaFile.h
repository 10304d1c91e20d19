// The media input of `tarnmake --media`: its top-level atoms, its movie atom as a tree, and
// what its tracks are (for the profile, the track properties and the manifest's checks).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/tarnmake/BoxTree.h"
#include "tools/tarnmake/InputFile.h"

namespace tarnmake {

struct TopLevelAtom {
    std::string type;
    std::array<uint8_t, 16> extendedType{};  // for "uuid"
    uint64_t offset = 0;                     // of its size field
    uint64_t headerSize = 8;                 // 8, or 16 with a 64-bit size
    uint64_t size = 0;                       // the whole atom
    bool toEnd = false;                      // size field 0: the atom runs to the end
    bool Is(const char* fourcc) const { return type == fourcc; }
};

struct MediaTrack {
    uint32_t trackId = 0;
    bool enabled = true;
    std::string handler;       // "vide", "soun", ...
    std::string language;      // from mdhd, as the library reads it ("und" for 0x7FFF)
    bool macLanguage = false;  // a QuickTime Macintosh language code or 0x7FFF
    uint32_t timescale = 0;
    uint64_t duration = 0;
    uint32_t width = 0;  // tkhd, whole pixels
    uint32_t height = 0;
    std::string sampleEntry;  // the first entry's four characters
    // A visual sample entry's coded size and its pasp (1:1 without one).
    uint32_t codedWidth = 0;
    uint32_t codedHeight = 0;
    uint32_t parHorizontal = 1;
    uint32_t parVertical = 1;
    // An mp4a entry: the channel count the library derives, and what the APRF records.
    uint32_t entryChannels = 0;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t averageBitrate = 0;
    std::vector<uint8_t> audioConfig;  // the AudioSpecificConfig
};

struct MediaFile {
    InputFile file;
    std::vector<TopLevelAtom> atoms;
    size_t moovIndex = 0;
    Box moov;
    std::vector<MediaTrack> tracks;  // in file order
    std::string brand;               // ftyp major brand, or empty
    uint8_t movieVersion = 0;
    uint64_t creationTime = 0;
    uint32_t timescale = 0;
    uint64_t duration = 0;
};

// Reads the top level and the movie atom of `path`; false with a reason.
bool OpenMedia(const std::string& path, MediaFile* media, std::string* error);

// Three letters from a packed ISO 639-2/T language word.
std::string UnpackLanguage(uint16_t packed);

// "mp4a object type 2, channel configuration 0 (program_config_element: 1 front, 0 side,
// 2 back, 1 LFE elements)": what an AudioSpecificConfig describes, for messages.
std::string DescribeAudioConfig(const std::vector<uint8_t>& config);

}  // namespace tarnmake
