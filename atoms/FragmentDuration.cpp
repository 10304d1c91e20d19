// The rest of a movie fragment after one of its samples: the moof a track fragment
// random-access entry names, read at query time for the duration of a fragmented movie.

#include "atoms/FragmentDuration.h"

#include "atoms/ChildWalk.h"
#include "atoms/FullAtomFields.h"

namespace TARN {

namespace {

// tfhd flags
constexpr uint32_t kBaseDataOffsetPresent = 0x000001;
constexpr uint32_t kSampleDescriptionIndexPresent = 0x000002;
constexpr uint32_t kDefaultSampleDurationPresent = 0x000008;
// trun flags
constexpr uint32_t kDataOffsetPresent = 0x000001;
constexpr uint32_t kFirstSampleFlagsPresent = 0x000004;
constexpr uint32_t kSampleDurationPresent = 0x000100;
constexpr uint32_t kSampleSizePresent = 0x000200;
constexpr uint32_t kSampleFlagsPresent = 0x000400;
constexpr uint32_t kSampleCompositionTimeOffsetPresent = 0x000800;

// What a traf says of its samples' durations, and where the sum starts in it.
struct TrafReading {
    bool named;            // the traf the entry names; a later one counts whole
    uint32_t firstTrun;    // the trun to start in, from 1; 1 for a later traf
    uint32_t firstSample;  // the sample to start at in that trun, from 1
    uint32_t defaultDuration;
    uint32_t trackId;
    bool sawTfhd;
    bool reachedFirstSample;
    uint64_t sum;
};

bool ReadTfhd(TarnFile* file, uint32_t size, TrafReading* traf) {
    uint8_t version = 0;
    uint32_t flags = 0;
    if (size < 8 || !ReadVersionAndFlags(file, &version, &flags) ||
        !file->ReadValue(&traf->trackId, 4)) {
        return false;
    }
    const uint32_t skipped =
        (flags & kBaseDataOffsetPresent ? 8 : 0) + (flags & kSampleDescriptionIndexPresent ? 4 : 0);
    if (flags & kDefaultSampleDurationPresent) {
        if (size < 12 + skipped || !file->SkipAtom(skipped) ||
            !file->ReadValue(&traf->defaultDuration, 4)) {
            return false;
        }
    }
    traf->sawTfhd = true;
    return true;
}

// Adds the durations of the trun's samples from `firstSample` (from 1) on; the named trun must
// hold that sample, a later one may hold none.
bool ReadTrun(TarnFile* file, uint32_t size, uint32_t firstSample, bool named, TrafReading* traf) {
    uint8_t version = 0;
    uint32_t flags = 0;
    uint32_t sampleCount = 0;
    if (size < 8 || !ReadVersionAndFlags(file, &version, &flags) ||
        !file->ReadValue(&sampleCount, 4)) {
        return false;
    }
    if (named && (firstSample == 0 || firstSample > sampleCount)) return false;
    const uint32_t head =
        8 + (flags & kDataOffsetPresent ? 4 : 0) + (flags & kFirstSampleFlagsPresent ? 4 : 0);
    const uint32_t perSample = (flags & kSampleDurationPresent ? 4 : 0) +
                               (flags & kSampleSizePresent ? 4 : 0) +
                               (flags & kSampleFlagsPresent ? 4 : 0) +
                               (flags & kSampleCompositionTimeOffsetPresent ? 4 : 0);
    if (size < head || (perSample > 0 && (size - head) / perSample < sampleCount)) {
        return false;  // more samples than the trun holds
    }
    const uint32_t counted = named ? sampleCount - (firstSample - 1) : sampleCount;
    if (counted == 0) return true;
    if (!(flags & kSampleDurationPresent)) {
        if (traf->defaultDuration == 0) return false;  // no duration is known
        const uint64_t durations = static_cast<uint64_t>(counted) * traf->defaultDuration;
        return !__builtin_add_overflow(traf->sum, durations, &traf->sum);
    }
    if (!file->SkipAtom(head - 8 + (firstSample - 1) * perSample)) return false;
    for (uint32_t i = 0; i < counted; ++i) {
        uint32_t duration = 0;
        if (!file->ReadValue(&duration, 4) || !file->SkipAtom(perSample - 4)) return false;
        traf->sum += duration;  // at most 2^30 samples of 2^32 per trun: no overflow
    }
    return true;
}

// Reads one traf. `traf` holds where the sum starts; the sum grows by the samples read.
bool ReadTraf(TarnFile* file, uint32_t size, uint32_t wantedTrack, TrafReading* traf) {
    uint32_t trun = 0;
    return WalkInside(file, size, [&](const char* type, uint32_t payload) {
        if (IsAtomType(type, "tfhd")) {
            return !traf->sawTfhd && ReadTfhd(file, payload, traf) && traf->trackId == wantedTrack;
        }
        if (!IsAtomType(type, "trun")) return true;
        if (!traf->sawTfhd) return false;
        ++trun;
        if (trun < traf->firstTrun) return true;
        const bool named = traf->named && trun == traf->firstTrun;
        if (named) traf->reachedFirstSample = true;
        return ReadTrun(file, payload, named ? traf->firstSample : 1, named, traf);
    });
}

}  // namespace

bool ReadRestOfFragment(TarnFile* file, const TfraAtom::Entry& entry, uint32_t trackId,
                        uint32_t defaultDuration, uint64_t* rest) {
    if (entry.trafNumber == 0 || entry.trunNumber == 0 || entry.sampleNumber == 0 ||
        entry.moofOffset > static_cast<uint64_t>(INT64_MAX) ||
        !file->SeekFromTop(static_cast<int64_t>(entry.moofOffset))) {
        return false;
    }
    uint32_t moofSize = 0;
    char type[5];
    if (!file->GetAtomSizeAndName(&moofSize, type) || !IsAtomType(type, "moof")) {
        return false;
    }
    uint32_t traf = 0;
    bool named = false;
    uint64_t sum = 0;
    const bool read = WalkInside(file, moofSize, [&](const char* child, uint32_t payload) {
        if (!IsAtomType(child, "traf")) return true;
        ++traf;
        if (traf < entry.trafNumber) return true;
        TrafReading reading{traf == entry.trafNumber, 1, 1, defaultDuration, 0, false, false, 0};
        if (reading.named) {
            reading.firstTrun = entry.trunNumber;
            reading.firstSample = entry.sampleNumber;
            if (!ReadTraf(file, payload, trackId, &reading) || !reading.reachedFirstSample) {
                return false;
            }
            named = true;
        } else {
            // A later traf of another track is passed over; one of this track counts whole.
            if (!ReadTraf(file, payload, trackId, &reading)) return reading.trackId != trackId;
        }
        return !__builtin_add_overflow(sum, reading.sum, &sum);
    });
    if (!read || !named) return false;
    *rest = sum;
    return true;
}

}  // namespace TARN
