// The durations of a fragmented movie's tracks, read from its movie fragments (moof) at query
// time: the last fragment a track fragment random-access entry names, or every top-level
// fragment of a movie that has neither a random-access table nor a duration of its own.
#pragma once

#include <cstdint>

#include "atoms/StandardAtoms.h"
#include "base/TarnFile.h"

namespace TARN {

// What the fragment a random-access entry names says of track `trackId`'s end.
struct LastFragment {
    // The durations, in the track's media timescale, of the track's samples from the sample
    // the entry names to the end of the moof: the named trun from that sample, the truns
    // after it in the named traf, and every later traf of the track in the moof.
    bool restRead = false;
    uint64_t rest = 0;
    // Where the track's samples in the moof end on the decode timeline: the decode time a
    // traf of the track carries (tfdt), plus the durations of its samples and those of the
    // track's later trafs. Unset when no traf of the track carries one.
    bool decodeTimed = false;
    uint64_t decodeEnd = 0;
};

// Reads the moof at the entry's offset, never past the moof's end. Sample durations come from
// the trun, else the tfhd default, else `defaultDuration` (the trex's; 0 when the movie has
// none). False, with `*last` untouched, when the moof cannot be read; otherwise each half of
// `*last` is set when the moof holds what it needs.
bool ReadLastFragment(TarnFile* file, const TfraAtom::Entry& entry, uint32_t trackId,
                      uint32_t defaultDuration, LastFragment* last);

// One track's decode timeline through the top-level fragments.
struct TrackTimeline {
    uint32_t trackId = 0;
    uint32_t defaultDuration = 0;  // the trex's; 0 when the movie has none
    // Filled by ReadTrackTimelines: where the track's samples end (0 for the start of the
    // file, moved to a traf's decode time where it carries one), whether a traf of the track
    // was read, and whether one could not be, which leaves the end unknown.
    uint64_t end = 0;
    bool read = false;
    bool failed = false;
};

// Walks the top-level atoms of the data source, reading only the moofs (the file's other atoms
// and the media data are passed over), and advances the timeline of each track in `tracks`
// through its trafs. A moof that cannot be read ends the walk: the fragments before it count.
void ReadTrackTimelines(TarnFile* file, TrackTimeline* tracks, uint32_t count);

}  // namespace TARN
