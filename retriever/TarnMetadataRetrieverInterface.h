// The retriever a host creates for one Tarn file at a time. The order of the virtual
// operations is part of the library's binary interface: keep it.
#pragma once

#include <cstdint>

#include "atoms/StandardAtoms.h"
#include "atoms/TarnAtoms.h"
#include "base/TarnExport.h"
#include "base/TarnTypes.h"
#include "base/platform/Vector.h"

namespace android {
class VideoFrame;
}

namespace TARN {

class TARN_EXPORT TarnMetadataRetrieverInterface {
public:
    // The factory: the audio-filtering retriever unless "debug.libtarnengine.filteraudio" is
    // set to something other than 1. The caller deletes the result.
    static TarnMetadataRetrieverInterface* create();

    virtual int setDataSource(const char* path) = 0;
    virtual int setDataSource(int fd, int64_t offset, int64_t length) = 0;
    virtual const char* extractMetadata(int keyCode) = 0;
    virtual uint32_t getTarnMetadataTrackCount() = 0;
    virtual android::VideoFrame* getTarnIconImage() = 0;
    virtual int extractTarnMetadataLanguage(int type, int trackIndex,
                                            KelList<LanguageISO6392T>* languages) = 0;
    virtual int extractTarnMetadata(int type, int trackIndex, KelList<StringUTF16BE>* texts) = 0;
    virtual int extractTarnMetadata(int type, int trackIndex, int itemIndex,
                                    StringUTF16BE* text) = 0;
    virtual int extractTarnMetadataAtBinary(int type, int trackIndex, int itemIndex,
                                            ByteStream* value) = 0;
    virtual int extractTarnIconImage(int itemIndex, KelList<ByteStream>* artworks) = 0;
    virtual int extractTarnWallpaper(int itemIndex, KelList<ByteStream>* artworks) = 0;
    virtual MtdtAtom::Metadata::ChapterIndex* extractTarnChapterIndex() = 0;
    virtual MtdtAtom::Metadata::TrackProperty* extractTarnTrackProperty(int trackIndex) = 0;
    virtual TARN::Vector<StsdAtom::SampleEntry*>* extractSampleEntries(int trackIndex) = 0;
    virtual UuidProfAtom* extractTarnProfile() = 0;
    virtual int extractTarnArtworkSelectionFlag(int type, int itemIndex, uint32_t* flag) = 0;
    virtual int extractTarnUserDefinedMetadataType(int trackIndex, KelList<uint32_t>* types) = 0;
    virtual int extractTarnUserDefinedMetadataTypeLanguage(
        int trackIndex, KelList<LanguageISO6392T>* languages) = 0;
    virtual int extractTarnMetadataEncodingType(int type, int trackIndex,
                                                KelList<unsigned short>* encodings) = 0;
    virtual int extractTarnMetadataEncodingType(int type, int trackIndex, int itemIndex,
                                                unsigned short* encoding) = 0;
    virtual int extractTarnUserDefinedMetadataTypeDescription(
        int trackIndex, KelList<StringUTF16BE>* descriptions) = 0;
    virtual int extractTarnDefaultTrackID(int* audioTrackId, int* graphicsTrackId) = 0;
    virtual int extractTarnMovieDurationAndTimescale(int64_t* duration, uint32_t* timescale) = 0;
    virtual int extractTarnMovieCreationTime(uint32_t* creationTime) = 0;

    virtual ~TarnMetadataRetrieverInterface() {}
};

}  // namespace TARN
