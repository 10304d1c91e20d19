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
    bool tfhdDefault;  // the tfhd gave the default duration
    bool reachedFirstSample;
    uint64_t sum;       // the durations from the first sample on
    uint64_t whole;     // the durations of every sample of the traf
    bool wholeUnknown;  // a trun before the named one could not be read
    bool sawTfdt;
    uint64_t decodeTime;  // of the traf's first sample, from its tfdt
};

TrafReading WholeTraf(uint32_t defaultDuration) {
    return TrafReading{false, 1, 1, defaultDuration, 0, false, false, false, 0, 0, false, false, 0};
}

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
        traf->tfhdDefault = true;
    }
    traf->sawTfhd = true;
    return true;
}

// The track fragment decode time: the decode time of the traf's first sample.
bool ReadTfdt(TarnFile* file, uint32_t size, TrafReading* traf) {
    uint8_t version = 0;
    uint32_t flags = 0;
    if (size < 8 || !ReadVersionAndFlags(file, &version, &flags)) return false;
    const uint32_t bytes = version == 1 ? 8 : 4;
    traf->decodeTime = 0;
    if (size < 4 + bytes || !file->ReadValue(&traf->decodeTime, bytes)) return false;
    traf->sawTfdt = true;
    return true;
}

// Adds the durations of the trun's samples: all of them to `whole`, those from `firstSample`
// (from 1) on to `sum`. The named trun must hold that sample, a later one may hold none.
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
        8u + (flags & kDataOffsetPresent ? 4u : 0u) + (flags & kFirstSampleFlagsPresent ? 4u : 0u);
    const uint32_t perSample = (flags & kSampleDurationPresent ? 4u : 0u) +
                               (flags & kSampleSizePresent ? 4u : 0u) +
                               (flags & kSampleFlagsPresent ? 4u : 0u) +
                               (flags & kSampleCompositionTimeOffsetPresent ? 4u : 0u);
    if (size < head || (perSample > 0 && (size - head) / perSample < sampleCount)) {
        return false;  // more samples than the trun holds
    }
    const uint32_t skipped = named ? firstSample - 1 : 0;
    if (sampleCount == 0) return true;
    if (!(flags & kSampleDurationPresent)) {
        if (traf->defaultDuration == 0) return false;  // no duration is known
        const uint64_t all = static_cast<uint64_t>(sampleCount) * traf->defaultDuration;
        const uint64_t counted =
            static_cast<uint64_t>(sampleCount - skipped) * traf->defaultDuration;
        return !__builtin_add_overflow(traf->whole, all, &traf->whole) &&
               !__builtin_add_overflow(traf->sum, counted, &traf->sum);
    }
    if (!file->SkipAtom(head - 8)) return false;
    uint64_t all = 0;
    uint64_t counted = 0;
    for (uint32_t i = 0; i < sampleCount; ++i) {
        uint32_t duration = 0;
        if (!file->ReadValue(&duration, 4) || !file->SkipAtom(perSample - 4)) return false;
        all += duration;  // at most 2^30 samples of 2^32 per trun: no overflow
        if (i >= skipped) counted += duration;
    }
    return !__builtin_add_overflow(traf->whole, all, &traf->whole) &&
           !__builtin_add_overflow(traf->sum, counted, &traf->sum);
}

// Reads one traf whose tfhd `accept(traf)` takes (it may set the default duration the tfhd
// left open): false for a traf it does not take (the trackId then says which track) and for
// one that cannot be read. `traf` holds where the sum starts; the sums grow by the samples read.
template <typename Accept>
bool ReadTraf(TarnFile* file, uint32_t size, Accept&& accept, TrafReading* traf) {
    uint32_t trun = 0;
    const bool walked = WalkInside(file, size, [&](const char* type, uint32_t payload) {
        if (IsAtomType(type, "tfhd")) {
            return !traf->sawTfhd && ReadTfhd(file, payload, traf) && accept(traf);
        }
        if (IsAtomType(type, "tfdt")) return traf->sawTfhd && ReadTfdt(file, payload, traf);
        if (!IsAtomType(type, "trun")) return true;
        if (!traf->sawTfhd) return false;
        ++trun;
        if (trun < traf->firstTrun) {
            // Before the named trun: its samples place the traf's end, not the rest, which
            // does not depend on them.
            const uint64_t rest = traf->sum;
            if (!ReadTrun(file, payload, 1, false, traf)) traf->wholeUnknown = true;
            traf->sum = rest;
            return true;
        }
        const bool named = traf->named && trun == traf->firstTrun;
        if (named) traf->reachedFirstSample = true;
        return ReadTrun(file, payload, named ? traf->firstSample : 1, named, traf);
    });
    return walked && traf->sawTfhd;  // a traf without its header belongs to no track
}

// A track's decode timeline: a traf's decode time places it, and its samples move it on.
// `known` is false until the start is known.
bool Advance(const TrafReading& traf, bool* known, uint64_t* time) {
    if (traf.wholeUnknown) return false;
    if (traf.sawTfdt) {
        *time = traf.decodeTime;
        *known = true;
    }
    return !__builtin_add_overflow(*time, traf.whole, time);
}

}  // namespace

bool ReadLastFragment(TarnFile* file, const TfraAtom::Entry& entry, uint32_t trackId,
                      uint32_t defaultDuration, LastFragment* last) {
    if (entry.moofOffset > static_cast<uint64_t>(INT64_MAX) ||
        !file->SeekFromTop(static_cast<int64_t>(entry.moofOffset))) {
        return false;
    }
    uint32_t moofSize = 0;
    char type[5];
    if (!file->GetAtomSizeAndName(&moofSize, type) || !IsAtomType(type, "moof")) {
        return false;
    }
    // Some writers number every entry's traf 1, whichever track it holds: the decode timeline
    // reads the track's own trafs wherever they stand, the rest from the named sample only the
    // named traf and those after it.
    const bool numbered = entry.trafNumber != 0 && entry.trunNumber != 0 && entry.sampleNumber != 0;
    uint32_t traf = 0;
    bool named = false;
    bool restBroken = !numbered;
    uint64_t rest = 0;
    bool timed = false;
    bool timelineBroken = false;
    uint64_t time = 0;
    const bool read = WalkInside(file, moofSize, [&](const char* child, uint32_t payload) {
        if (!IsAtomType(child, "traf")) return true;
        ++traf;
        TrafReading reading = WholeTraf(defaultDuration);
        const bool isNamed = numbered && traf == entry.trafNumber;
        if (isNamed) {
            reading.named = true;
            reading.firstTrun = entry.trunNumber;
            reading.firstSample = entry.sampleNumber;
        }
        const auto ofTrack = [trackId](TrafReading* candidate) {
            return candidate->trackId == trackId;
        };
        if (!ReadTraf(file, payload, ofTrack, &reading)) {
            // A traf of another track is passed over; one of this track that cannot be read
            // leaves its samples' durations unknown.
            const bool itsOwn = reading.trackId == trackId;
            if (isNamed || (itsOwn && traf > entry.trafNumber)) restBroken = true;
            if (itsOwn) timelineBroken = true;
            return true;
        }
        if (!Advance(reading, &timed, &time)) timelineBroken = true;
        if (traf < entry.trafNumber) return true;
        if (isNamed) named = reading.reachedFirstSample;
        if (__builtin_add_overflow(rest, reading.sum, &rest)) restBroken = true;
        return true;
    });
    if (!read) return false;
    last->restRead = named && !restBroken;
    last->rest = last->restRead ? rest : 0;
    last->decodeTimed = timed && !timelineBroken;
    last->decodeEnd = last->decodeTimed ? time : 0;
    return true;
}

namespace {

// The top level as the parse walks it, 64-bit sizes and a last atom running to the end
// included; a header that cannot be read ends the walk.
constexpr ChildWalkRules kTopLevelFragmentRules{kResultTopLevel, kResultTopLevel,
                                                FitCheck::kAfterChild, false, true};

TrackTimeline* TimelineOf(TrackTimeline* tracks, uint32_t count, uint32_t trackId) {
    for (uint32_t i = 0; i < count; ++i) {
        if (tracks[i].trackId == trackId) return &tracks[i];
    }
    return nullptr;
}

// Advances the timelines through the trafs of one moof: false when the moof cannot be read.
bool ReadMoof(TarnFile* file, uint32_t size, TrackTimeline* tracks, uint32_t count) {
    return WalkInside(file, size, [&](const char* child, uint32_t payload) {
        if (!IsAtomType(child, "traf")) return true;
        // The tfhd names the track, whose trex default applies where the tfhd gives none.
        TrackTimeline* track = nullptr;
        const auto known = [&](TrafReading* read) {
            track = TimelineOf(tracks, count, read->trackId);
            if (track == nullptr || track->failed) return false;
            if (!read->tfhdDefault) read->defaultDuration = track->defaultDuration;
            return true;
        };
        TrafReading reading = WholeTraf(0);
        bool started = true;
        if (!ReadTraf(file, payload, known, &reading)) {
            if (track != nullptr) track->failed = true;
            return true;
        }
        if (!Advance(reading, &started, &track->end)) track->failed = true;
        track->read = true;
        return true;
    });
}

}  // namespace

void ReadTrackTimelines(TarnFile* file, TrackTimeline* tracks, uint32_t count) {
    const int64_t size = file->GetFileSize();
    if (size <= 0 || !file->SeekFromTop(0)) return;
    WalkChildren(file, size, kTopLevelFragmentRules, [&](const ChildAtom& child) {
        if (child.large || !IsAtomType(child.type, "moof")) return ChildOutcome::Skip();
        const int64_t start = file->Tell();
        if (start < 0 || !ReadMoof(file, child.size, tracks, count)) {
            return ChildOutcome::EndWalk();
        }
        // On from the moof's end; a relative move costs the reader no call.
        const int64_t at = file->Tell();
        const bool atEnd = at >= 0 && file->Seek(start + child.size - at);
        return ChildOutcome::Parsed(atEnd ? kResultOk : kResultTopLevel);
    });
}

}  // namespace TARN
