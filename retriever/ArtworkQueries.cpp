// Icon images and wallpapers: artwork references resolved through the movie's sample index
// and read from the file's MTSD atom at query time.
#include "atoms/FileBounds.h"
#include "retriever/ArtworkSpans.h"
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
    if (mFile == nullptr || mMpeg4File == nullptr) return 0;
    const UuidUsmtAtom* usmt = SearchUuidUsmtAtom(0);
    const UuidMtsdAtom* mtsd = mMpeg4File->mtsd;
    const int64_t sourceSize = FileEndOf(mFile);
    if (sourceSize < 0) return 0;
    // Every reference is a copy of its own, so many references to one large sample could cost
    // far more than the file. Each copy is checked as it is made: its sample must lie inside
    // the file, and the copies so far may add up to no more than the file holds. The reference
    // that breaks either fails the query there; its element stays, empty, after the artworks
    // read before it.
    uint64_t copied = 0;
    bool cleared = false;
    const ArtworkWalk walk = WalkArtworks(sample, usmt, mtsd, [&](int64_t position, uint32_t size) {
        if (!cleared) {
            artworks->Clear();
            cleared = true;
        }
        if (!artworks->AddNew()) return false;
        copied += size;
        if (copied > static_cast<uint64_t>(sourceSize)) return false;
        // A sample that does not lie inside the data source is never allocated for.
        if (!mFile->SeekFromTop(position) || !FileHolds(mFile, size)) return false;
        return artworks->Last()->Load(mFile, size) != 0;  // at `position`
    });
    // Nothing to resolve the references in leaves the caller's list as it was.
    if (walk == ArtworkWalk::kNothingToWalk) return 0;
    if (!cleared) artworks->Clear();
    if (walk != ArtworkWalk::kComplete) return 0;
    return artworks->Count() > 0 ? 1 : 0;
}

}  // namespace TARN
