// Finding things in the parsed tree: the tracks, the user metadata of the movie and of each
// track, the profile and a track's sample entries.
#include "retriever/TreeLookups.h"

#include "retriever/TarnMetadataRetriever.h"

namespace TARN {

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

}  // namespace TARN
