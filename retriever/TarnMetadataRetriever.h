// The plain retriever: every track of the file, as the file numbers them (from 1).
#pragma once

#include <cstdint>

#include "atoms/TarnMpeg4File.h"
#include "base/TarnExport.h"
#include "retriever/MetadataSelection.h"
#include "retriever/TarnMetadataRetrieverInterface.h"

namespace TARN {

class TarnFile;  // base/TarnFile.h

class TARN_TOOLS_EXPORT TarnMetadataRetriever : public TarnMetadataRetrieverInterface {
  public:
    TarnMetadataRetriever();
    ~TarnMetadataRetriever() override;
    TarnMetadataRetriever(const TarnMetadataRetriever&) = delete;
    TarnMetadataRetriever& operator=(const TarnMetadataRetriever&) = delete;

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

    // Drops the data source, the tree and the cached texts; keeps the device language.
    void Clear();

    // The steps of setDataSource: open the source, then build and parse its tree.
    int setDataSource_l(const char* path);
    int setDataSource_l(int fd, int64_t offset, int64_t length);
    int createAndParseFile_l();

    // The device language (three letters), or null when there is none.
    const char* deviceLanguage() const { return mISO3Lang; }

    // The result code of the last data source's parse (kResultOk when it was accepted). False
    // when no parse ran: no data source was given, or it could not be opened.
    bool lastParseResult(int* code) const;
    // The tree of the accepted data source, or null. Valid until the next data source.
    const TarnMpeg4File* parsedTree() const { return mParsed ? mMpeg4File : nullptr; }

    // Lookups in the parsed tree. Track indices count from 1; user-metadata index 0 is the
    // movie, N the N-th track.
    TrakAtom* SearchTrakAtom(int trackIndex);
    TrakAtom* SearchTrakAtomOf(uint32_t trackId);
    UuidUsmtAtom* SearchUuidUsmtAtom(int index);
    MtdfAtom* SearchMtdfAtom(int index);
    MtdtAtom* SearchMtdtAtom(int index);
    // The records of SearchMtdtAtom(index) by type, indexed on first use; null without them.
    RecordIndex* RecordsOf(int index);

    int hasMediaTrack(MtdtAtom::Metadata::TrackProperty::TrackTypes type);
    // The visual size of the first VPRF record.
    int extractVisualSize(int* width, int* height);
    // The same with the width corrected by the pixel aspect ratio.
    int extractCorrectedVisualSizeByPixelAspectRatio(int* width, int* height);
    // The pixel aspect ratio of the VPRF record with id `trackId` (or of the first one).
    static int extractPixelAspectRatio(TarnMetadataRetriever* retriever, int* horizontal,
                                       int* vertical, int trackId);
    // The same for a data source window or a path: only the profile is parsed.
    static int extractPixelAspectRatio(int fd, int64_t offset, int64_t length, int* horizontal,
                                       int* vertical, int trackId);
    static int extractPixelAspectRatio(const char* path, int* horizontal, int* vertical,
                                       int trackId);

    // Reads the artworks an artwork-reference value names from the file's MTSD atom.
    int extractTarnArtwork(MtdtAtom::Metadata::MetadataSample* sample,
                           KelList<ByteStream>* artworks);

    // A new UTF-8 copy of `text` (the caller deletes it with delete[]), or null.
    char* addUTF16BEStringTag(StringUTF16BE* text);
    // Two letters (more are cut) to the three-letter code; 1 when `iso3` was filled.
    int ISO2LanguageToISO3Language(char* iso2, char* iso3);

  private:
    int parseProfileOnly_l();
    const char* dateText();
    const char* titleText();
    const char* durationText();
    const char* visualSizeText(bool width);

    TarnMpeg4File* mMpeg4File;
    RecordIndexes mRecordIndexes;  // into mMpeg4File's tree: cleared whenever it is replaced
    TarnFile* mFile;
    char* mTitleBuf;
    char* mDurationBuf;
    char* mDateBuf;
    char* mNumTrackBuf;
    char* mISO3Lang;
    char* mVideoWidthBuf;
    char* mVideoHeightBuf;
    bool mParsed;
    bool mHaveParseResult;
    int mParseResult;
};

// For a retriever made by create(): its parsed tree, or null. For the project's own tools;
// not part of the shared library's interface.
TARN_TOOLS_EXPORT const TarnMpeg4File* ParsedTreeOf(
    const TarnMetadataRetrieverInterface* retriever);

// For a retriever made by create(): the track index of the file that a visible track index
// names (the same index for the plain retriever; -1 for one the filtered retriever does not
// show). The cast is made here, inside the library: a program's own dynamic_cast to the
// library's classes would compare its copy of their type information with the library's.
TARN_TOOLS_EXPORT int OriginalTrackIndexOf(const TarnMetadataRetrieverInterface* retriever,
                                           int trackIndex);
// The plain retriever itself, or null for the filtered one.
TARN_TOOLS_EXPORT TarnMetadataRetriever* PlainRetrieverOf(
    TarnMetadataRetrieverInterface* retriever);

}  // namespace TARN
