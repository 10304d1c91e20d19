// Icon images and wallpapers: artwork references resolved through the movie's sample index
// and read from the file's MTSD atom at query time.
#include "atoms/FileBounds.h"
#include "retriever/MetadataSelection.h"
#include "retriever/TarnMetadataRetriever.h"

namespace TARN {

int TarnMetadataRetriever::extractTarnIconImage(int itemIndex, KelList<ByteStream>* artworks) {
    if (artworks == nullptr) return 0;
    MtdtAtom::Metadata* record = NthRecord(RecordsOf(0), MetadataType::kIconImage, itemIndex);
    if (record == nullptr) return 0;
    return extractTarnArtwork(record->metadataSample, artworks);
}

int TarnMetadataRetriever::extractTarnWallpaper(int itemIndex, KelList<ByteStream>* artworks) {
    if (artworks == nullptr) return 0;
    MtdtAtom::Metadata* record = NthRecord(RecordsOf(0), MetadataType::kWallpaper, itemIndex);
    if (record == nullptr) return 0;
    return extractTarnArtwork(record->metadataSample, artworks);
}

int TarnMetadataRetriever::extractTarnArtwork(MtdtAtom::Metadata::MetadataSample* sample,
                                              KelList<ByteStream>* artworks) {
    if (sample == nullptr || sample->artworks == nullptr || sample->artworks->Count() == 0) {
        return 0;
    }
    UuidUsmtAtom* usmt = SearchUuidUsmtAtom(0);
    if (usmt == nullptr || usmt->mtsm == nullptr || usmt->mtsm->mthd == nullptr ||
        usmt->mtsm->mdst == nullptr || usmt->mtsm->mdst->samples == nullptr || mFile == nullptr ||
        mMpeg4File->mtsd == nullptr) {
        return 0;
    }
    const uint32_t indexId = usmt->mtsm->mthd->id;
    KelList<MdstAtom::Sample>* samples = usmt->mtsm->mdst->samples;
    const int64_t base = mMpeg4File->mtsd->offset;

    artworks->Clear();
    KelList<MtdtAtom::Metadata::Artwork>* references = sample->artworks;
    for (unsigned i = 0; i < references->Count(); ++i) {
        const MtdtAtom::Metadata::Artwork* reference = references->Get(i);
        if (reference->id != indexId) continue;
        const uint32_t number = reference->sampleNumber;
        if (number == 0 || number > samples->Count()) return 0;
        const MdstAtom::Sample* entry = samples->Get(number - 1);
        if (!artworks->AddNew()) return 0;
        // A sample that does not lie inside the data source is never allocated for.
        const int64_t position = base + static_cast<int64_t>(entry->offset);
        if (!mFile->SeekFromTop(position) || !FileHolds(mFile, entry->size)) return 0;
        if (!artworks->Last()->Load(mFile, entry->size)) return 0;  // at `position`
    }
    return artworks->Count() > 0 ? 1 : 0;
}

}  // namespace TARN
