// The pixel aspect ratio of a data source the caller names: a retriever of its own opens it
// and parses only its profile.
#include <new>

#include "base/TarnFile.h"
#include "retriever/TarnMetadataRetriever.h"

namespace TARN {

int TarnMetadataRetriever::parseProfileOnly_l() {
    delete mMpeg4File;
    mMpeg4File = new (std::nothrow) TarnMpeg4File();
    if (mMpeg4File == nullptr) return 0;
    return mMpeg4File->ParseProfOnly(mFile, mFile->GetFileSize()) == kResultOk ? 1 : 0;
}

int TarnMetadataRetriever::extractPixelAspectRatio(int fd, int64_t offset, int64_t length,
                                                   int* horizontal, int* vertical, int trackId) {
    TarnMetadataRetriever retriever;
    if (!retriever.setDataSource_l(fd, offset, length) || !retriever.parseProfileOnly_l()) {
        return 0;
    }
    return extractPixelAspectRatio(&retriever, horizontal, vertical, trackId);
}

int TarnMetadataRetriever::extractPixelAspectRatio(const char* path, int* horizontal, int* vertical,
                                                   int trackId) {
    TarnMetadataRetriever retriever;
    if (!retriever.setDataSource_l(path) || !retriever.parseProfileOnly_l()) return 0;
    return extractPixelAspectRatio(&retriever, horizontal, vertical, trackId);
}

}  // namespace TARN
