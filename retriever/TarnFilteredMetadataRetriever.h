// The default retriever: of the audio tracks that share a language it shows one, preferring
// a 6-channel track to a 2-channel one, and numbers the visible tracks from 1 without gaps.
// Every track index it is given is a visible one and is translated for the plain retriever.
#pragma once

#include <cstdint>

#include "base/platform/String8.h"
#include "base/platform/Vector.h"
#include "retriever/TarnMetadataRetriever.h"

namespace TARN {

class TarnFilteredMetadataRetriever : public TarnMetadataRetrieverInterface {
  public:
    TarnFilteredMetadataRetriever();
    ~TarnFilteredMetadataRetriever() override;
    TarnFilteredMetadataRetriever(const TarnFilteredMetadataRetriever&) = delete;
    TarnFilteredMetadataRetriever& operator=(const TarnFilteredMetadataRetriever&) = delete;

    int setDataSource(const char* path) override;
    int setDataSource(int fd, int64_t offset, int64_t length) override;
    const char* extractMetadata(int keyCode) override;
    uint32_t getTarnMetadataTrackCount() override;
    android::VideoFrame* getTarnIconImage() override;
    int extractTarnMetadataLanguage(int type, int trackIndex,
                                    KelList<LanguageISO6392T>* languages) override;
    int extractTarnMetadata(int type, int trackIndex, KelList<StringUTF16BE>* texts) override;
    int extractTarnMetadata(int type, int trackIndex, int itemIndex, StringUTF16BE* text) override;
    int extractTarnMetadataAtBinary(int type, int trackIndex, int itemIndex,
                                    ByteStream* value) override;
    int extractTarnIconImage(int itemIndex, KelList<ByteStream>* artworks) override;
    int extractTarnWallpaper(int itemIndex, KelList<ByteStream>* artworks) override;
    MtdtAtom::Metadata::ChapterIndex* extractTarnChapterIndex() override;
    MtdtAtom::Metadata::TrackProperty* extractTarnTrackProperty(int trackIndex) override;
    TARN::Vector<StsdAtom::SampleEntry*>* extractSampleEntries(int trackIndex) override;
    UuidProfAtom* extractTarnProfile() override;
    int extractTarnArtworkSelectionFlag(int type, int itemIndex, uint32_t* flag) override;
    int extractTarnUserDefinedMetadataType(int trackIndex, KelList<uint32_t>* types) override;
    int extractTarnUserDefinedMetadataTypeLanguage(int trackIndex,
                                                   KelList<LanguageISO6392T>* languages) override;
    int extractTarnMetadataEncodingType(int type, int trackIndex,
                                        KelList<unsigned short>* encodings) override;
    int extractTarnMetadataEncodingType(int type, int trackIndex, int itemIndex,
                                        unsigned short* encoding) override;
    int extractTarnUserDefinedMetadataTypeDescription(
        int trackIndex, KelList<StringUTF16BE>* descriptions) override;
    int extractTarnDefaultTrackID(int* audioTrackId, int* graphicsTrackId) override;
    int extractTarnMovieDurationAndTimescale(int64_t* duration, uint32_t* timescale) override;
    int extractTarnMovieCreationTime(uint32_t* creationTime) override;

    // The plain retriever's answers about the last data source.
    bool lastParseResult(int* code) const { return mRetriever.lastParseResult(code); }
    const TarnMpeg4File* parsedTree() const { return mRetriever.parsedTree(); }

    // Rebuilds the visible tracks of the file the plain retriever holds.
    void filterAudioTracks();
    // The file track index of a visible one: 0 stays 0, an unknown index gives -1.
    int getOriginalTrackIndex(int index) const;
    // The first sample entry of file track `trackIndex` when it is an MP4 audio entry.
    StsdAtom::MP4AudioSampleEntry* getMP4AudioSampleEntry(int trackIndex);

    struct DefaultTrackIDs {
        int32_t audio;
        int32_t graphics;
    };

  private:
    // Forgets the visible tracks, the count text and the default IDs.
    void resetFiltering();

    TarnMetadataRetriever mRetriever;
    TARN::Vector<int> mTrackIndexMap;
    android::String8 mNumTrackStr;
    // Held in place: the default IDs of an accepted file never depend on an allocation.
    DefaultTrackIDs mDefaultTrackIDs;
    bool mHaveDefaultTrackIDs;
};

}  // namespace TARN
