// Finding things in a parsed tree: the lookups the retrievers and the tools share. Track
// indices count from 1 in file order; user-metadata index 0 is the movie, N the N-th track.
#pragma once

#include <cstdint>

#include "atoms/TarnAtoms.h"
#include "atoms/TarnMpeg4File.h"
#include "base/TarnExport.h"

namespace TARN {

// The number of tracks in the movie.
TARN_TOOLS_EXPORT uint32_t TrackCountOf(const TarnMpeg4File* tree);
// The track at `trackIndex`, or null.
TARN_TOOLS_EXPORT TrakAtom* TrakAt(const TarnMpeg4File* tree, int trackIndex);
// The first track whose header carries `trackId` (never 0), or null.
TrakAtom* TrakWithId(const TarnMpeg4File* tree, uint32_t trackId);
// The USMT of the movie or of a track, and its definitions and records.
TARN_TOOLS_EXPORT UuidUsmtAtom* UserMetadataAt(const TarnMpeg4File* tree, int userMetadataIndex);
TARN_TOOLS_EXPORT MtdfAtom* DefinitionsAt(const TarnMpeg4File* tree, int userMetadataIndex);
TARN_TOOLS_EXPORT MtdtAtom* RecordsAt(const TarnMpeg4File* tree, int userMetadataIndex);
// The handler type of a track's media, or 0 when it has none.
TARN_TOOLS_EXPORT uint32_t HandlerTypeOf(const TrakAtom* trak);

}  // namespace TARN
