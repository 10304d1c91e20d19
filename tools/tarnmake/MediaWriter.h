// Writes a Tarn file over a media input: every atom of the input as it is, except the movie
// atom, which gains the user metadata, and the offsets into the media that the new atoms move.
//
// The movie atom stays where the input has it (or moves to the front with `faststart`); the
// PROF and MTSD atoms follow it. Chunk offsets (stco, co64), track fragment base offsets (tfhd)
// and random access moof offsets (tfra) are moved by what was inserted before the bytes they
// point to; an stco becomes a co64 when an offset passes 4 GiB. The media is streamed through
// a fixed buffer; only the movie atom, the moof and mfra atoms and the artworks are held.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "authoring/TarnAtomWriter.h"
#include "tools/common/ByteSink.h"
#include "tools/tarnmake/MediaFile.h"

namespace tarnmake {

struct TarnAtoms {
    TARN::ProfContents prof;
    std::optional<TARN::UserMetadata> movie;        // the moov's USMT
    std::map<uint32_t, TARN::UserMetadata> tracks;  // each trak's USMT, by track ID
    std::vector<TARN::ByteVector> artworks;         // the MTSD samples
};

// The profile of the media's tracks: an FPRF, an APRF per mp4a track (1, channels, sample
// rate, average bit rate) and a VPRF per video track (its track ID, coded size and pasp).
TARN::ProfContents DerivedProfile(const MediaFile& media);

// Streams the file into `out`; false with a message (nothing is undone: the sink is the
// caller's to drop).
bool WriteOverMedia(const MediaFile& media, const TarnAtoms& atoms, bool faststart,
                    tarntools::ByteSink* out, std::string* error);

}  // namespace tarnmake
