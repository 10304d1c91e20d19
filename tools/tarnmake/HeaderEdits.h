// What a manifest changes in the headers of a media input's movie atom: the creation and
// modification times of the movie, track and media headers (mvhd, tkhd, mdhd; as
// `ffmpeg -metadata creation_time=...` sets them all), and the language of a track's media
// header. The media itself is not touched.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "tools/tarnmake/BoxTree.h"

namespace tarnmake {

struct HeaderEdits {
    std::optional<uint64_t> creationTime;  // seconds since 1904-01-01 UTC
    std::optional<uint64_t> modificationTime;
    std::map<uint32_t, std::string> languages;  // by track ID: three letters for its mdhd

    bool empty() const { return !creationTime && !modificationTime && languages.empty(); }
};

// Rewrites the headers of the movie atom `moov` holds (a tree whose first atom is the moov),
// and splits the edited atom again. A header keeps its version unless a time needs 64 bits,
// which makes a version 0 header a version 1 one. False with a reason when a header is too
// short for its version (`moov` is then as it was) or the edited atom cannot be split again.
bool ApplyHeaderEdits(const HeaderEdits& edits, BoxTree* moov, std::string* error);

}  // namespace tarnmake
