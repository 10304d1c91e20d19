// Queries whose implementations have not joined the retriever yet: they answer null or 0.
#include "retriever/TarnMetadataRetriever.h"

namespace TARN {

const char* TarnMetadataRetriever::extractMetadata(int) { return nullptr; }
// filterAudioTracks loops from 1 up to this count, so 0 leaves its track map empty and only index
// 0 still translates.
uint32_t TarnMetadataRetriever::getTarnMetadataTrackCount() { return 0; }
android::VideoFrame* TarnMetadataRetriever::getTarnIconImage() { return nullptr; }
// titleText takes the 0 as a failure: it logs a warning and returns null without looking at the
// list, which stays as the caller passed it.
int TarnMetadataRetriever::extractTarnMetadataLanguage(int, int, KelList<LanguageISO6392T>*) {
    return 0;
}
int TarnMetadataRetriever::extractTarnMetadata(int, int, KelList<StringUTF16BE>*) { return 0; }
int TarnMetadataRetriever::extractTarnMetadata(int, int, int, StringUTF16BE*) { return 0; }
int TarnMetadataRetriever::extractTarnMetadataAtBinary(int, int, int, ByteStream*) { return 0; }
int TarnMetadataRetriever::extractTarnIconImage(int, KelList<ByteStream>*) { return 0; }
int TarnMetadataRetriever::extractTarnWallpaper(int, KelList<ByteStream>*) { return 0; }
MtdtAtom::Metadata::ChapterIndex* TarnMetadataRetriever::extractTarnChapterIndex() {
    return nullptr;
}
// Null is an answer filterAudioTracks allows for: a track without a property stays visible and is
// not compared by language.
MtdtAtom::Metadata::TrackProperty* TarnMetadataRetriever::extractTarnTrackProperty(int) {
    return nullptr;
}
// getMP4AudioSampleEntry handles null like an empty list, so no track counts as MP4 audio.
android::Vector<StsdAtom::SampleEntry*>* TarnMetadataRetriever::extractSampleEntries(int) {
    return nullptr;
}
UuidProfAtom* TarnMetadataRetriever::extractTarnProfile() { return nullptr; }
int TarnMetadataRetriever::extractTarnArtworkSelectionFlag(int, int, uint32_t*) { return 0; }
int TarnMetadataRetriever::extractTarnUserDefinedMetadataType(int, KelList<uint32_t>*) {
    return 0;
}
int TarnMetadataRetriever::extractTarnUserDefinedMetadataTypeLanguage(
    int, KelList<LanguageISO6392T>*) {
    return 0;
}
int TarnMetadataRetriever::extractTarnMetadataEncodingType(int, int, KelList<unsigned short>*) {
    return 0;
}
int TarnMetadataRetriever::extractTarnMetadataEncodingType(int, int, int, unsigned short*) {
    return 0;
}
int TarnMetadataRetriever::extractTarnUserDefinedMetadataTypeDescription(
    int, KelList<StringUTF16BE>*) {
    return 0;
}
// Neither output is written, so a caller must test the result first, as filterAudioTracks does
// before it copies the IDs.
int TarnMetadataRetriever::extractTarnDefaultTrackID(int*, int*) { return 0; }
// On 0 durationText returns null before it reads the timescale it would divide by.
int TarnMetadataRetriever::extractTarnMovieDurationAndTimescale(int64_t*, uint32_t*) {
    return 0;
}
// On 0 dateText returns null, so its zero-initialised time is not formatted as a date in 1904.
int TarnMetadataRetriever::extractTarnMovieCreationTime(uint32_t*) { return 0; }

}  // namespace TARN
