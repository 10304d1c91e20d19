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

/// The metadata retriever of one Tarn file at a time: create() one, give it a file with
/// setDataSource(), ask any queries in any order, delete it. A retriever is not safe for
/// concurrent use; separate retrievers share nothing and may run on separate threads.
///
/// Results shown as 1 / 0 are 1 for success (or found) and 0 for failure (or not found).
/// Pointers into the parsed tree stay owned by the retriever and die at the next
/// setDataSource() or at its deletion; lists and strings the caller passes are filled with
/// copies the caller owns.
class TARN_EXPORT TarnMetadataRetrieverInterface {
  public:
    /// Creates a retriever. Reads the property "debug.libtarnengine.filteraudio" (default "1"):
    /// 1 gives the audio-filtering retriever, which shows one audio track per language; any
    /// other value gives the plain retriever, which shows every track. The retriever reads the
    /// device language once, from "persist.sys.language", when it is created.
    /// @return a new retriever owned by the caller, who deletes it through this interface.
    static TarnMetadataRetrieverInterface* create();

    /// Opens the file at `path` and parses it. Every pointer and text handed out for the
    /// previous file becomes invalid, whatever the outcome.
    /// @return 1 when the file was opened and accepted; 0 otherwise (the retriever is then
    ///         empty: every query answers 0 or null). A refused file logs "Failed to parse %d"
    ///         with its result code.
    virtual int setDataSource(const char* path) = 0;
    /// Opens the window [`offset`, `offset` + `length`) of the open descriptor `fd` and parses
    /// it. The retriever works on its own duplicate of `fd`: the caller may close `fd` at once.
    /// The duplicate shares the file offset with `fd`.
    /// @return 1 when the window was opened and accepted; 0 otherwise.
    virtual int setDataSource(int fd, int64_t offset, int64_t length) = 0;
    /// One of the media framework's standard metadata keys, as text: 5 date
    /// ("yyyymmddThhmmss.000Z"), 7 title (UTF-8, in the device language when the file has it),
    /// 9 duration in milliseconds, 10 number of tracks, 12 MIME type, 16 has audio ("yes"),
    /// 17 has video ("yes"), 18 video width, 19 video height, 22 protected variant.
    /// @return a NUL-terminated string owned by the retriever, valid until the next
    ///         setDataSource or the retriever's deletion; null when the file does not have the
    ///         key, the key is not one of these, or no file is parsed.
    virtual const char* extractMetadata(int keyCode) = 0;
    /// @return the number of tracks of the movie (the filtered retriever leaves out the audio
    ///         tracks it hides); 0 when no file is parsed.
    virtual uint32_t getTarnMetadataTrackCount() = 0;
    /// Decodes the file's icon: among the movie's icon-image records, the one in the device
    /// language (else the first), and of its artworks a PNG of at least 19,200 pixels.
    /// @return a new RGB 5-6-5 frame owned by the caller (delete it; it frees its pixels); null
    ///         when no file is parsed, the retriever has no device language, or the file has
    ///         no icon that decodes.
    virtual android::VideoFrame* getTarnIconImage() = 0;
    /// The languages of the metadata records of `type`, in file order.
    ///
    /// Track indexes here and below: 0 is the movie, N (from 1) the N-th track in file order;
    /// on the filtered retriever, the N-th visible track.
    /// List queries empty the caller's list only once the records are found, then append one
    /// element per result; the list owns its elements.
    /// @return 1 when the list ends with at least one element; 0 otherwise (a failed lookup
    ///         leaves the list untouched).
    virtual int extractTarnMetadataLanguage(int type, int trackIndex,
                                            KelList<LanguageISO6392T>* languages) = 0;
    /// The texts (UTF-16BE) of the metadata records of `type`, in file order.
    /// @return 1 when the list ends with at least one element; 0 otherwise.
    virtual int extractTarnMetadata(int type, int trackIndex, KelList<StringUTF16BE>* texts) = 0;
    /// The text of the `itemIndex`-th record (from 0, in file order) of `type`, copied into
    /// `text`.
    /// @return 1 when the record exists and holds a text; 0 otherwise.
    virtual int extractTarnMetadata(int type, int trackIndex, int itemIndex,
                                    StringUTF16BE* text) = 0;
    /// The raw value bytes of the `itemIndex`-th record of `type`, copied into `value`.
    /// @return 1 when the record exists and holds a value; 0 otherwise.
    virtual int extractTarnMetadataAtBinary(int type, int trackIndex, int itemIndex,
                                            ByteStream* value) = 0;
    /// The artwork bytes (usually PNG) of the `itemIndex`-th icon-image record of the movie,
    /// read from the file and copied into `artworks`; they outlive the retriever.
    /// @return 1 when at least one artwork was read; 0 otherwise.
    virtual int extractTarnIconImage(int itemIndex, KelList<ByteStream>* artworks) = 0;
    /// The artwork bytes of the `itemIndex`-th wallpaper record of the movie.
    /// @return 1 when at least one artwork was read; 0 otherwise.
    virtual int extractTarnWallpaper(int itemIndex, KelList<ByteStream>* artworks) = 0;
    /// @return the movie's chapter index, owned by the retriever and valid until the next
    ///         setDataSource; null when there is none.
    virtual MtdtAtom::Metadata::ChapterIndex* extractTarnChapterIndex() = 0;
    /// The track property of track `trackIndex` (from 1), with its track ID, language and
    /// track type refreshed from the track's own atoms.
    /// @return a pointer owned by the retriever, valid until the next setDataSource; null for
    ///         the movie (0), an unknown track, or a track without a property record.
    virtual MtdtAtom::Metadata::TrackProperty* extractTarnTrackProperty(int trackIndex) = 0;
    /// @return the sample entries of track `trackIndex` (from 1), owned by the retriever and
    ///         valid until the next setDataSource; null when there are none.
    virtual TARN::Vector<StsdAtom::SampleEntry*>* extractSampleEntries(int trackIndex) = 0;
    /// @return the file's profile (PROF), owned by the retriever; null when there is none.
    virtual UuidProfAtom* extractTarnProfile() = 0;
    /// The artwork selection flag of the `itemIndex`-th movie-level record of `type`.
    /// `flag` must be valid.
    /// @return 1 when the record exists and references artworks; 0 otherwise.
    virtual int extractTarnArtworkSelectionFlag(int type, int itemIndex, uint32_t* flag) = 0;
    /// The user-defined metadata types declared for the movie or track.
    /// @return 1 when at least one type is declared; 0 otherwise.
    virtual int extractTarnUserDefinedMetadataType(int trackIndex, KelList<uint32_t>* types) = 0;
    /// The languages of the user-defined metadata type definitions.
    /// @return 1 when at least one definition exists; 0 otherwise.
    virtual int extractTarnUserDefinedMetadataTypeLanguage(
        int trackIndex, KelList<LanguageISO6392T>* languages) = 0;
    /// The encoding types (see TARN::Encoding) of the records of `type`, in file order.
    /// @return 1 when the list ends with at least one element; 0 otherwise.
    virtual int extractTarnMetadataEncodingType(int type, int trackIndex,
                                                KelList<unsigned short>* encodings) = 0;
    /// The encoding type of the `itemIndex`-th record of `type`.
    /// @return 1 when the record exists; 0 otherwise.
    virtual int extractTarnMetadataEncodingType(int type, int trackIndex, int itemIndex,
                                                unsigned short* encoding) = 0;
    /// The descriptions (UTF-16BE) of the user-defined metadata type definitions.
    /// @return 1 when at least one definition exists; 0 otherwise.
    virtual int extractTarnUserDefinedMetadataTypeDescription(
        int trackIndex, KelList<StringUTF16BE>* descriptions) = 0;
    /// The default audio track (the last enabled one, else the first, else -1) and graphics
    /// track (the last enabled one, -2 when none is enabled, -1 when there is none), as track
    /// IDs. Both pointers must be valid.
    /// @return 1 when the movie has tracks; 0 otherwise, with nothing written.
    virtual int extractTarnDefaultTrackID(int* audioTrackId, int* graphicsTrackId) = 0;
    /// The movie duration, in units of `timescale` per second.
    /// @return 1 when the file tells a duration; 0 otherwise.
    virtual int extractTarnMovieDurationAndTimescale(int64_t* duration, uint32_t* timescale) = 0;
    /// The movie creation time, in seconds since 1904-01-01 00:00:00 UTC.
    /// @return 1 when the file has a movie header (a version-1 header gives 0 seconds); 0
    ///         otherwise.
    virtual int extractTarnMovieCreationTime(uint32_t* creationTime) = 0;

    /// Deletes the retriever, its parsed tree and every pointer and text it handed out.
    virtual ~TarnMetadataRetrieverInterface() {}
};

/// For a retriever made by create(): the result code of its last data source's parse (0 when
/// it was accepted; the codes the "Failed to parse %d" log line gives otherwise).
/// @return false when no parse ran, or for a retriever of another class.
TARN_EXPORT bool LastParseResultOf(const TarnMetadataRetrieverInterface* retriever, int* code);

}  // namespace TARN
