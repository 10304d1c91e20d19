// Finding things in the parsed tree, and the movie-level queries that need nothing else.
#include "retriever/TreeLookups.h"

#include <climits>
#include <new>

#include "atoms/FragmentDuration.h"
#include "retriever/TarnMetadataRetriever.h"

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

// Offers track `trak`'s end as the movie's duration: the track that ends last, compared in
// seconds, decides, and the duration keeps its timescale.
void OfferTrackEnd(const TrakAtom* trak, int64_t end, int64_t* duration, uint32_t* timescale) {
    const uint32_t trackTimescale = trak->mdia->mdhd->timescale;
    if (LastsLonger(end, trackTimescale, *duration, *timescale)) {
        *duration = end;
        *timescale = trackTimescale;
    }
}

}  // namespace

uint32_t TrackCountOf(const TarnMpeg4File* tree) {
    if (tree == nullptr || tree->moov == nullptr || tree->moov->traks == nullptr) return 0;
    return tree->moov->traks->Count();
}

TrakAtom* TrakAt(const TarnMpeg4File* tree, int trackIndex) {
    if (trackIndex < 1 || static_cast<uint32_t>(trackIndex) > TrackCountOf(tree)) return nullptr;
    return tree->moov->traks->Get(static_cast<unsigned>(trackIndex - 1));
}

TrakAtom* TrakWithId(const TarnMpeg4File* tree, uint32_t trackId) {
    if (trackId == 0) return nullptr;
    const uint32_t count = TrackCountOf(tree);
    for (unsigned i = 0; i < count; ++i) {
        TrakAtom* trak = tree->moov->traks->Get(i);
        if (trak->tkhd != nullptr && trak->tkhd->trackId == trackId) return trak;
    }
    return nullptr;
}

UuidUsmtAtom* UserMetadataAt(const TarnMpeg4File* tree, int userMetadataIndex) {
    if (tree == nullptr || tree->moov == nullptr || userMetadataIndex < 0) return nullptr;
    if (userMetadataIndex == 0) return tree->moov->usmt;
    TrakAtom* trak = TrakAt(tree, userMetadataIndex);
    return trak != nullptr ? trak->usmt : nullptr;
}

MtdfAtom* DefinitionsAt(const TarnMpeg4File* tree, int userMetadataIndex) {
    UuidUsmtAtom* usmt = UserMetadataAt(tree, userMetadataIndex);
    return usmt != nullptr ? usmt->mtdf : nullptr;
}

MtdtAtom* RecordsAt(const TarnMpeg4File* tree, int userMetadataIndex) {
    UuidUsmtAtom* usmt = UserMetadataAt(tree, userMetadataIndex);
    return usmt != nullptr ? usmt->mtdt : nullptr;
}

uint32_t HandlerTypeOf(const TrakAtom* trak) {
    if (trak == nullptr || trak->mdia == nullptr || trak->mdia->hdlr == nullptr) return 0;
    return trak->mdia->hdlr->handlerType;
}

TrakAtom* TarnMetadataRetriever::SearchTrakAtom(int trackIndex) {
    return TrakAt(mMpeg4File, trackIndex);
}

TrakAtom* TarnMetadataRetriever::SearchTrakAtomOf(uint32_t trackId) {
    return TrakWithId(mMpeg4File, trackId);
}

UuidUsmtAtom* TarnMetadataRetriever::SearchUuidUsmtAtom(int index) {
    return UserMetadataAt(mMpeg4File, index);
}

MtdfAtom* TarnMetadataRetriever::SearchMtdfAtom(int index) {
    return DefinitionsAt(mMpeg4File, index);
}

MtdtAtom* TarnMetadataRetriever::SearchMtdtAtom(int index) { return RecordsAt(mMpeg4File, index); }

uint32_t TarnMetadataRetriever::getTarnMetadataTrackCount() { return TrackCountOf(mMpeg4File); }

UuidProfAtom* TarnMetadataRetriever::extractTarnProfile() {
    return mMpeg4File != nullptr ? mMpeg4File->prof : nullptr;
}

TARN::Vector<StsdAtom::SampleEntry*>* TarnMetadataRetriever::extractSampleEntries(int trackIndex) {
    TrakAtom* trak = SearchTrakAtom(trackIndex);
    if (trak == nullptr || trak->mdia == nullptr || trak->mdia->minf == nullptr ||
        trak->mdia->minf->stbl == nullptr || trak->mdia->minf->stbl->stsd == nullptr) {
        return nullptr;
    }
    return &trak->mdia->minf->stbl->stsd->entries;
}

int TarnMetadataRetriever::extractTarnMovieCreationTime(uint32_t* creationTime) {
    if (mMpeg4File == nullptr || mMpeg4File->moov == nullptr || mMpeg4File->moov->mvhd == nullptr) {
        return 0;
    }
    *creationTime = mMpeg4File->moov->mvhd->creationTime32;
    return 1;
}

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
    int64_t longest = static_cast<int64_t>(moov->mvhd->duration);
    uint32_t longestTimescale = moov->mvhd->timescale;
    // A fragmented movie whose headers give no duration is as long as its fragments, which
    // are read only then: the last fragment of each track its random-access table names, or,
    // without a table, every top-level fragment.
    const bool headersGiveNone = moov->mvex != nullptr && moov->mvhd->duration == 0;
    FragmentTimelines timelines(mFile, *moov);
    MfraAtom* mfra = mMpeg4File->mfra;
    if (mfra != nullptr) {
        for (unsigned i = 0; i < mfra->tfras.Count(); ++i) {
            TfraAtom* tfra = mfra->tfras.Get(i);
            TrakAtom* trak = SearchTrakAtomOf(tfra->trackId);
            if (trak == nullptr || tfra->entries.Count() == 0) continue;
            // Without a media header there is no timescale to give the time: pass the track
            // over.
            if (trak->mdia == nullptr || trak->mdia->mdhd == nullptr) continue;
            TrackEnd end = FragmentedTrackEnd(mFile, *moov, *tfra->entries.Last(), tfra->trackId);
            // A last fragment without its decode time: where the track's fragments end when
            // they are the whole track (the headers give no duration) counts as well, the later
            // of the two deciding. The random-access time may lag the decode timeline by an
            // encoder delay (ffmpeg's ismv), which the sum of the fragments does not.
            if (!end.decodeTimed && headersGiveNone) {
                const int64_t summed = timelines.EndOf(tfra->trackId);
                if (timelines.AllocationFailed()) return 0;
                if (summed > end.end) end.end = summed;
            }
            OfferTrackEnd(trak, end.end, &longest, &longestTimescale);
        }
    } else if (headersGiveNone) {
        const uint32_t count = TrackCountOf(mMpeg4File);
        for (unsigned i = 0; i < count; ++i) {
            const TrakAtom* trak = moov->traks->Get(i);
            if (trak->tkhd == nullptr || trak->mdia == nullptr || trak->mdia->mdhd == nullptr) {
                continue;
            }
            const int64_t end = timelines.EndOf(trak->tkhd->trackId);
            if (timelines.AllocationFailed()) return 0;
            if (end >= 0) OfferTrackEnd(trak, end, &longest, &longestTimescale);
        }
    }
    *duration = longest;
    *timescale = longestTimescale;
    return 1;
}

int TarnMetadataRetriever::hasMediaTrack(MtdtAtom::Metadata::TrackProperty::TrackTypes type) {
    uint32_t wanted = 0;
    if (type == MtdtAtom::Metadata::TrackProperty::TRACK_TYPE_VIDEO) {
        wanted = HandlerType::kVideo;
    } else if (type == MtdtAtom::Metadata::TrackProperty::TRACK_TYPE_AUDIO) {
        wanted = HandlerType::kSound;
    } else {
        return 0;
    }
    const uint32_t count = TrackCountOf(mMpeg4File);
    for (unsigned i = 0; i < count; ++i) {
        if (HandlerTypeOf(mMpeg4File->moov->traks->Get(i)) == wanted) return 1;
    }
    return 0;
}

int TarnMetadataRetriever::extractVisualSize(int* width, int* height) {
    UuidProfAtom* prof = extractTarnProfile();
    if (prof == nullptr || prof->vprfs == nullptr || prof->vprfs->Count() == 0) return 0;
    const uint32_t size = prof->vprfs->Get(0)->visualSize;
    *width = static_cast<int>(size >> 16);
    *height = static_cast<int>(size & 0xFFFF);
    return 1;
}

int TarnMetadataRetriever::extractCorrectedVisualSizeByPixelAspectRatio(int* width, int* height) {
    int w = 0;
    int h = 0;
    int horizontal = 0;
    int vertical = 0;
    if (!extractVisualSize(&w, &h)) return 0;
    if (!extractPixelAspectRatio(this, &horizontal, &vertical, 0)) return 0;
    if (vertical != 0) {
        // 64-bit product: 16-bit width times 16-bit spacing can pass 2^31.
        const int64_t corrected = static_cast<int64_t>(w) * horizontal / vertical;
        if (corrected > INT_MAX) return 0;
        w = static_cast<int>(corrected);
    }
    *width = w;
    *height = h;
    return 1;
}

int TarnMetadataRetriever::extractPixelAspectRatio(TarnMetadataRetriever* retriever,
                                                   int* horizontal, int* vertical, int trackId) {
    UuidProfAtom* prof = retriever->extractTarnProfile();
    if (prof == nullptr || prof->vprfs == nullptr || prof->vprfs->Count() == 0) return 0;
    UuidProfVprfAtom* chosen = prof->vprfs->Get(0);
    if (trackId != 0 && prof->vprfs->Count() > 1) {
        for (unsigned i = 0; i < prof->vprfs->Count(); ++i) {
            if (prof->vprfs->Get(i)->id == static_cast<uint32_t>(trackId)) {
                chosen = prof->vprfs->Get(i);
                break;
            }
        }
    }
    *horizontal = static_cast<int>(chosen->pixelAspectRatio >> 16);
    *vertical = static_cast<int>(chosen->pixelAspectRatio & 0xFFFF);
    return 1;
}

int TarnMetadataRetriever::parseProfileOnly_l() {
    delete mMpeg4File;
    mMpeg4File = new (std::nothrow) TarnMpeg4File();
    if (mMpeg4File == nullptr) return 0;
    return mMpeg4File->ParseProfOnly(mFile, mFile->GetFileSize()) == kResultOk ? 1 : 0;
}

int TarnMetadataRetriever::extractPixelAspectRatio(int fd, int64_t offset, int64_t length,
                                                   int* horizontal, int* vertical, int trackId) {
    TarnMetadataRetriever* retriever = new (std::nothrow) TarnMetadataRetriever();
    if (retriever == nullptr) return 0;
    int result = 0;
    if (retriever->setDataSource_l(fd, offset, length) && retriever->parseProfileOnly_l()) {
        result = extractPixelAspectRatio(retriever, horizontal, vertical, trackId);
    }
    delete retriever;
    return result;
}

int TarnMetadataRetriever::extractPixelAspectRatio(const char* path, int* horizontal, int* vertical,
                                                   int trackId) {
    TarnMetadataRetriever* retriever = new (std::nothrow) TarnMetadataRetriever();
    if (retriever == nullptr) return 0;
    int result = 0;
    if (retriever->setDataSource_l(path) && retriever->parseProfileOnly_l()) {
        result = extractPixelAspectRatio(retriever, horizontal, vertical, trackId);
    }
    delete retriever;
    return result;
}

}  // namespace TARN
