// What the movie says of itself: its creation time, whether it has a track of a kind, and
// the visual size and pixel aspect ratio its profile gives.
#include <climits>

#include "retriever/TarnMetadataRetriever.h"
#include "retriever/TreeLookups.h"

namespace TARN {

int TarnMetadataRetriever::extractTarnMovieCreationTime(uint32_t* creationTime) {
    if (mMpeg4File == nullptr || mMpeg4File->moov == nullptr || mMpeg4File->moov->mvhd == nullptr) {
        return 0;
    }
    *creationTime = mMpeg4File->moov->mvhd->creationTime32;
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

}  // namespace TARN
