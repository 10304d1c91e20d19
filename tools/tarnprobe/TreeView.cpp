/*
 * Parses the file into an atom tree and answers questions about it by walking that tree. Open
 * comes first and its result must be checked; before it the lookups find no tree and return empty
 * answers. The record queries go through UsmtOf, where index 0 means the movie and higher ones go
 * on to TrakOf. Atoms can be absent at each level, so each step tests for null, and the pointers
 * handed out belong to the tree.
 */
#include "tools/tarnprobe/TreeView.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace tarnprobe {

bool TreeView::Open(const std::string& path, bool useWindow, int64_t offset, int64_t length) {
    if (useWindow) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        mFile = std::make_unique<TARN::TarnFile>(fd, offset, length);
        close(fd);
    } else {
        mFile = std::make_unique<TARN::TarnFile>();
        if (!mFile->Open(path.c_str())) return false;
    }
    // The window constructor returns no status, so IsOpened is what reports its failure. The seek
    // makes the parse start at the top.
    if (!mFile->IsOpened() || !mFile->SeekFromTop(0)) return false;
    mTree = std::make_unique<TARN::TarnMpeg4File>();
    return mTree->Parse(mFile.get(), mFile->GetFileSize()) == 0;
}

const TARN::TrakAtom* TreeView::TrakOf(int fileTrackIndex) const {
    // Tracks count from 1 but the list from 0: with two tracks, 1 and 2 map to Get(0) and Get(1).
    // Zero must be refused here, as it would pass the Count test and wrap to a huge index.
    if (!mTree || mTree->moov == nullptr || fileTrackIndex < 1) return nullptr;
    const auto* traks = mTree->moov->traks;
    if (traks == nullptr || static_cast<unsigned>(fileTrackIndex) > traks->Count()) return nullptr;
    return traks->Get(static_cast<unsigned>(fileTrackIndex - 1));
}

uint32_t TreeView::TrackCount() const {
    if (!mTree || mTree->moov == nullptr || mTree->moov->traks == nullptr) return 0;
    return mTree->moov->traks->Count();
}

const TARN::UuidUsmtAtom* TreeView::UsmtOf(int userMetadataIndex) const {
    if (!mTree || mTree->moov == nullptr) return nullptr;
    if (userMetadataIndex == 0) return mTree->moov->usmt;
    const TARN::TrakAtom* trak = TrakOf(userMetadataIndex);
    return trak != nullptr ? trak->usmt : nullptr;
}

RecordTypes TreeView::TypesOf(int userMetadataIndex) const {
    RecordTypes result;
    const TARN::UuidUsmtAtom* usmt = UsmtOf(userMetadataIndex);
    if (usmt == nullptr || usmt->mtdt == nullptr || usmt->mtdt->metadataList == nullptr) {
        return result;
    }
    const auto* list = usmt->mtdt->metadataList;
    for (unsigned i = 0; i < list->Count(); ++i) {
        const uint32_t type = list->Get(i)->type;
        // Records of types 3, 1, 3 give 3, 1: repeats are skipped and the first appearance sets
        // the order.
        if (std::find(result.types.begin(), result.types.end(), type) == result.types.end()) {
            result.types.push_back(type);
        }
    }
    return result;
}

std::string TreeView::KindOf(int userMetadataIndex, uint32_t type, int item) const {
    const TARN::UuidUsmtAtom* usmt = UsmtOf(userMetadataIndex);
    if (usmt == nullptr || usmt->mtdt == nullptr || usmt->mtdt->metadataList == nullptr) {
        return "none";
    }
    const auto* list = usmt->mtdt->metadataList;
    int rank = 0;
    for (unsigned i = 0; i < list->Count(); ++i) {
        const TARN::MtdtAtom::Metadata* record = list->Get(i);
        if (record->type != type) continue;
        // The rank advances only on records of the wanted type: in 3, 1, 3, item 1 of type 3 is
        // the third record.
        if (rank++ != item) continue;
        // The first pointer set decides, so the order of these tests matters if a record carries
        // several.
        if (record->trackProperty != nullptr) return "track_property";
        if (record->chapterIndex != nullptr) return "chapter_index";
        if (record->metadataSample != nullptr) return "artwork";
        if (record->text != nullptr) return "text";
        if (record->binaryData != nullptr) return "binary";
        return "none";
    }
    return "none";
}

std::string TreeView::HandlerOf(int fileTrackIndex) const {
    const TARN::TrakAtom* trak = TrakOf(fileTrackIndex);
    if (trak == nullptr || trak->mdia == nullptr || trak->mdia->hdlr == nullptr) return "";
    const uint32_t h = trak->mdia->hdlr->handlerType;
    std::string text;
    // Takes the highest byte first: 0x736F756E becomes "soun".
    for (int shift = 24; shift >= 0; shift -= 8) text.push_back(static_cast<char>(h >> shift));
    return text;
}

}  // namespace tarnprobe
