// The movie's duration and its timescale: the movie extends header's duration when there is
// one; otherwise the longest of the movie header's duration and the ends of the tracks' movie
// fragments, which are read from the file at query time.
#include <cstdint>
#include <new>

#include "atoms/FragmentDuration.h"
#include "retriever/TarnMetadataRetriever.h"
#include "retriever/TreeLookups.h"

namespace TARN {

namespace {

// Whether `value` units of `scale` per second last longer than `than` units of `thanScale`:
// durations of different tracks compare in seconds. A negative value never lasts longer; a
// duration without a timescale (0) lasts no time, and a candidate without one is passed over.
bool LastsLonger(int64_t value, uint32_t scale, int64_t than, uint32_t thanScale) {
    if (value < 0 || scale == 0) return false;
    if (than < 0 || thanScale == 0) return value > 0;
    const uint64_t a = static_cast<uint64_t>(value);
    const uint64_t b = static_cast<uint64_t>(than);
    // Whole seconds first, then the remainders, whose cross products stay below 2^64.
    if (a / scale != b / thanScale) return a / scale > b / thanScale;
    return (a % scale) * thanScale > (b % thanScale) * scale;
}

// Where a fragmented track ends, from the last entry of its random-access table, and whether
// that end is on the decode timeline.
struct TrackEnd {
    int64_t end;
    bool decodeTimed;
};

TrackEnd FragmentedTrackEnd(TarnFile* file, const MoovAtom& moov, const TfraAtom::Entry& last,
                            uint32_t trackId) {
    // The last random-access time starts the last fragment; its samples from there on add
    // the rest of the track. Where the fragment carries its decode time, the track ends where
    // its samples there end: the random-access time is a presentation time, which some writers
    // (ffmpeg's cmaf) shift by an encoder delay the file does not declare. A moof that cannot
    // be read leaves the time as it is.
    const int64_t start = static_cast<int64_t>(last.time);
    const TrexAtom* trex = moov.mvex != nullptr ? moov.mvex->TrexOf(trackId) : nullptr;
    LastFragment fragment;
    if (file == nullptr ||
        !ReadLastFragment(file, last, trackId, trex != nullptr ? trex->defaultSampleDuration : 0,
                          &fragment)) {
        return {start, false};
    }
    if (fragment.decodeTimed && fragment.decodeEnd <= static_cast<uint64_t>(INT64_MAX)) {
        return {static_cast<int64_t>(fragment.decodeEnd), true};
    }
    if (start < 0 || !fragment.restRead ||
        fragment.rest > static_cast<uint64_t>(INT64_MAX - start)) {
        return {start, false};
    }
    return {start + static_cast<int64_t>(fragment.rest), false};
}

// The decode timelines of the movie's tracks through every top-level fragment, read once, when
// first asked for: where each track's samples end.
class FragmentTimelines {
  public:
    FragmentTimelines(TarnFile* file, const MoovAtom& moov) : mFile(file), mMoov(moov) {}
    ~FragmentTimelines() { delete[] mTracks; }
    FragmentTimelines(const FragmentTimelines&) = delete;
    FragmentTimelines& operator=(const FragmentTimelines&) = delete;

    // Where the track's samples end, in its media timescale; -1 when the fragments did not
    // tell (no fragment of the track, or one that could not be read).
    int64_t EndOf(uint32_t trackId) {
        if (!mRead) Read();
        for (uint32_t i = 0; i < mCount; ++i) {
            const TrackTimeline& track = mTracks[i];
            if (track.trackId != trackId) continue;
            if (!track.read || track.failed || track.end > static_cast<uint64_t>(INT64_MAX)) {
                return -1;
            }
            return static_cast<int64_t>(track.end);
        }
        return -1;
    }
    bool AllocationFailed() const { return mAllocationFailed; }

  private:
    void Read() {
        mRead = true;
        const uint32_t count = mMoov.traks != nullptr ? mMoov.traks->Count() : 0;
        if (mFile == nullptr || count == 0) return;
        mTracks = new (std::nothrow) TrackTimeline[count];
        if (mTracks == nullptr) {
            mAllocationFailed = true;
            return;
        }
        mCount = count;
        for (uint32_t i = 0; i < count; ++i) {
            const TrakAtom* trak = mMoov.traks->Get(i);
            if (trak->tkhd == nullptr) continue;
            mTracks[i].trackId = trak->tkhd->trackId;
            const TrexAtom* trex =
                mMoov.mvex != nullptr ? mMoov.mvex->TrexOf(mTracks[i].trackId) : nullptr;
            mTracks[i].defaultDuration = trex != nullptr ? trex->defaultSampleDuration : 0;
        }
        ReadTrackTimelines(mFile, mTracks, mCount);
    }

    TarnFile* mFile;
    const MoovAtom& mMoov;
    bool mRead = false;
    bool mAllocationFailed = false;
    TrackTimeline* mTracks = nullptr;
    uint32_t mCount = 0;
};

// The movie's duration as far as the tracks offered so far tell, in its own timescale.
struct Longest {
    int64_t duration;
    uint32_t timescale;

    // Offers track `trak`'s end as the movie's duration: the track that ends last, compared in
    // seconds, decides, and the duration keeps its timescale.
    void Offer(const TrakAtom* trak, int64_t end) {
        const uint32_t trackTimescale = trak->mdia->mdhd->timescale;
        if (LastsLonger(end, trackTimescale, duration, timescale)) {
            duration = end;
            timescale = trackTimescale;
        }
    }
};

// Offers the end of each track the random-access table names: where its last fragment ends.
// False when the fragments' timelines could not be allocated.
bool OfferRandomAccessEnds(TarnFile* file, const TarnMpeg4File& tree, const MfraAtom& mfra,
                           bool headersGiveNone, FragmentTimelines* timelines, Longest* longest) {
    for (unsigned i = 0; i < mfra.tfras.Count(); ++i) {
        const TfraAtom* tfra = mfra.tfras.Get(i);
        const TrakAtom* trak = TrakWithId(&tree, tfra->trackId);
        if (trak == nullptr || tfra->entries.Count() == 0) continue;
        // Without a media header there is no timescale to give the time: pass the track
        // over.
        if (trak->mdia == nullptr || trak->mdia->mdhd == nullptr) continue;
        TrackEnd end = FragmentedTrackEnd(file, *tree.moov, *tfra->entries.Last(), tfra->trackId);
        // A last fragment without its decode time: where the track's fragments end when
        // they are the whole track (the headers give no duration) counts as well, the later
        // of the two deciding. The random-access time may lag the decode timeline by an
        // encoder delay (ffmpeg's ismv), which the sum of the fragments does not.
        if (!end.decodeTimed && headersGiveNone) {
            const int64_t summed = timelines->EndOf(tfra->trackId);
            if (timelines->AllocationFailed()) return false;
            if (summed > end.end) end.end = summed;
        }
        longest->Offer(trak, end.end);
    }
    return true;
}

// Offers the end of each track with a media header: where its samples end through every
// top-level fragment. False when the fragments' timelines could not be allocated.
bool OfferFragmentEnds(const TarnMpeg4File& tree, FragmentTimelines* timelines, Longest* longest) {
    const uint32_t count = TrackCountOf(&tree);
    for (unsigned i = 0; i < count; ++i) {
        const TrakAtom* trak = tree.moov->traks->Get(i);
        if (trak->tkhd == nullptr || trak->mdia == nullptr || trak->mdia->mdhd == nullptr) {
            continue;
        }
        const int64_t end = timelines->EndOf(trak->tkhd->trackId);
        if (timelines->AllocationFailed()) return false;
        if (end >= 0) longest->Offer(trak, end);
    }
    return true;
}

}  // namespace

int TarnMetadataRetriever::extractTarnMovieDurationAndTimescale(int64_t* duration,
                                                                uint32_t* timescale) {
    if (mMpeg4File == nullptr || mMpeg4File->moov == nullptr || mMpeg4File->moov->mvhd == nullptr) {
        return 0;
    }
    MoovAtom* moov = mMpeg4File->moov;
    if (moov->mvex != nullptr && moov->mvex->mehd != nullptr) {
        *duration = static_cast<int64_t>(moov->mvex->mehd->fragmentDuration);
        *timescale = moov->mvhd->timescale;
        return 1;
    }
    Longest longest{static_cast<int64_t>(moov->mvhd->duration), moov->mvhd->timescale};
    // A fragmented movie whose headers give no duration is as long as its fragments, which
    // are read only then: the last fragment of each track its random-access table names, or,
    // without a table, every top-level fragment.
    const bool headersGiveNone = moov->mvex != nullptr && moov->mvhd->duration == 0;
    FragmentTimelines timelines(mFile, *moov);
    if (mMpeg4File->mfra != nullptr) {
        if (!OfferRandomAccessEnds(mFile, *mMpeg4File, *mMpeg4File->mfra, headersGiveNone,
                                   &timelines, &longest)) {
            return 0;
        }
    } else if (headersGiveNone) {
        if (!OfferFragmentEnds(*mMpeg4File, &timelines, &longest)) return 0;
    }
    *duration = longest.duration;
    *timescale = longest.timescale;
    return 1;
}

}  // namespace TARN
