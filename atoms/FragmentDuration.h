// The rest of a movie fragment after one of its samples, read from the moof that a track
// fragment random-access entry names.
#pragma once

#include <cstdint>

#include "atoms/StandardAtoms.h"
#include "base/TarnFile.h"

namespace TARN {

// Sums, in the track's media timescale, the durations of the samples of track `trackId` from
// the sample `entry` names to the end of its movie fragment: the named trun from that sample,
// the truns after it in the named traf, and every later traf of the track in the moof. Sample
// durations come from the trun, else the tfhd default, else `defaultDuration` (the trex's; 0
// when the movie has none). Reads the moof at the entry's offset, never past the moof's end.
// False, with `*rest` untouched, when the moof cannot be read or does not hold that sample.
bool ReadRestOfFragment(TarnFile* file, const TfraAtom::Entry& entry, uint32_t trackId,
                        uint32_t defaultDuration, uint64_t* rest);

}  // namespace TARN
