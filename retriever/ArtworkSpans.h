// Where the artworks of one artwork-reference value lie: each reference resolved through the
// movie's sample index (MTSM) to an MDST sample, placed in the file's MTSD atom. The artwork
// queries copy the spans; the icon reads only their PNG headers and then the one it decodes.
#pragma once

#include <cstdint>

#include "atoms/TarnAtoms.h"

namespace TARN {

enum class ArtworkWalk {
    kNothingToWalk,  // no references, or no sample index or MTSD atom to resolve them in
    kBadReference,   // a reference names no sample of the index; the spans before it were visited
    kStopped,        // the visitor stopped the walk
    kComplete,       // every reference was resolved (those naming another index are skipped)
};

// Calls `visit(position, size)`, position counted from the start of the data source, for each
// reference of `sample` that names the movie's sample index, in order; `visit` returns false
// to stop.
template <typename Visit>
ArtworkWalk WalkArtworks(const MtdtAtom::Metadata::MetadataSample* sample,
                         const UuidUsmtAtom* movieUsmt, const UuidMtsdAtom* mtsd, Visit visit) {
    if (sample == nullptr || sample->artworks == nullptr || sample->artworks->Count() == 0) {
        return ArtworkWalk::kNothingToWalk;
    }
    if (movieUsmt == nullptr || movieUsmt->mtsm == nullptr || movieUsmt->mtsm->mthd == nullptr ||
        movieUsmt->mtsm->mdst == nullptr || movieUsmt->mtsm->mdst->samples == nullptr ||
        mtsd == nullptr) {
        return ArtworkWalk::kNothingToWalk;
    }
    const uint32_t indexId = movieUsmt->mtsm->mthd->id;
    const KelList<MdstAtom::Sample>* samples = movieUsmt->mtsm->mdst->samples;
    const KelList<MtdtAtom::Metadata::Artwork>* references = sample->artworks;
    for (unsigned i = 0; i < references->Count(); ++i) {
        const MtdtAtom::Metadata::Artwork* reference = references->Get(i);
        if (reference->id != indexId) continue;
        const uint32_t number = reference->sampleNumber;
        if (number == 0 || number > samples->Count()) return ArtworkWalk::kBadReference;
        const MdstAtom::Sample* entry = samples->Get(number - 1);
        int64_t position = 0;
        if (__builtin_add_overflow(mtsd->offset, int64_t{entry->offset}, &position)) {
            return ArtworkWalk::kBadReference;
        }
        if (!visit(position, entry->size)) return ArtworkWalk::kStopped;
    }
    return ArtworkWalk::kComplete;
}

}  // namespace TARN
