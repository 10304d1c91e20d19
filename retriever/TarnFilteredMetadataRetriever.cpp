#include "retriever/TarnFilteredMetadataRetriever.h"

#include "base/platform/KeyedVector.h"
#include "retriever/MetadataKeys.h"

namespace TARN {

namespace {

// The audio track kept for one language while filtering.
struct AudioTrackInfo {
    // Zero-based position in mTrackIndexMap, so the visible track number is this plus 1.
    int32_t filteredIndex = -1;
    // The ID from the track property, not an index; it is what the default audio ID is compared
    // with.
    uint32_t trackId = 0;
    uint32_t channelCount = 0;
};

// The answer of `query` for the file track that visible track `trackIndex` names, or the
// empty answer (0, or null) for a track the filter does not show.
template <typename Query>
auto OnFileTrack(const TarnFilteredMetadataRetriever& filter, int trackIndex, Query query)
    -> decltype(query(0)) {
    const int track = filter.getOriginalTrackIndex(trackIndex);
    if (track < 0) return {};
    return query(track);
}

}  // namespace

TarnFilteredMetadataRetriever::TarnFilteredMetadataRetriever()
    : mDefaultTrackIDs{0, 0}, mHaveDefaultTrackIDs(false) {}

TarnFilteredMetadataRetriever::~TarnFilteredMetadataRetriever() {}

// mDefaultTrackIDs keeps its old values, so the flag must be tested before they are read. The
// count text has to go together with the map, since extractMetadata reuses it for as long as it is
// not empty.
void TarnFilteredMetadataRetriever::resetFiltering() {
    mTrackIndexMap.clear();
    mNumTrackStr.clear();
    mHaveDefaultTrackIDs = false;
}

int TarnFilteredMetadataRetriever::setDataSource(const char* path) {
    const int result = mRetriever.setDataSource(path);
    // After a failure nothing may describe the file that is no longer open.
    if (result != 0) {
        // Nonzero means the source was accepted. The filter must run after the open, because it
        // reads its tracks from mRetriever.
        filterAudioTracks();
    } else {
        resetFiltering();
    }
    return result;
}

int TarnFilteredMetadataRetriever::setDataSource(int fd, int64_t offset, int64_t length) {
    const int result = mRetriever.setDataSource(fd, offset, length);
    if (result != 0) {
        filterAudioTracks();
    } else {
        resetFiltering();
    }
    return result;
}

// Example: file tracks 1 video, 2 English 2-channel, 3 English 6-channel, 4 Japanese 2-channel.
// The map grows to [1, 2], track 3 then overwrites the 2, and track 4 is appended, giving [1, 3,
// 4]: three visible tracks, with visible 2 leading to file track 3.
void TarnFilteredMetadataRetriever::filterAudioTracks() {
    resetFiltering();
    int audio = 0;
    int graphics = 0;
    // The IDs are copied because a replacement below may change the audio one; the plain
    // retriever's own answer stays as it was.
    if (mRetriever.extractTarnDefaultTrackID(&audio, &graphics)) {
        mDefaultTrackIDs = DefaultTrackIDs{audio, graphics};
        mHaveDefaultTrackIDs = true;
    }

    android::KeyedVector<LanguageISO6392T, AudioTrackInfo> kept;
    const int count = static_cast<int>(mRetriever.getTarnMetadataTrackCount());
    for (int i = 1; i <= count; ++i) {
        // Asks mRetriever directly with the file index: this class's own override would translate
        // through the map that is still being built.
        MtdtAtom::Metadata::TrackProperty* property = mRetriever.extractTarnTrackProperty(i);
        StsdAtom::MP4AudioSampleEntry* entry = nullptr;
        // The order matters: the property is tested before it is read, and entry is fetched only
        // for audio tracks. An audio track whose first entry is not MP4 audio also stays visible,
        // even when it shares a language with another.
        if (property == nullptr ||
            property->trackType != MtdtAtom::Metadata::TrackProperty::TRACK_TYPE_AUDIO ||
            (entry = getMP4AudioSampleEntry(i)) == nullptr) {
            mTrackIndexMap.add(i);
            continue;
        }
        const ssize_t at = kept.indexOfKey(property->language);
        if (at < 0) {
            AudioTrackInfo info;
            // Taken before the add, so the current size is the position this track is about to
            // get.
            info.filteredIndex = static_cast<int32_t>(mTrackIndexMap.size());
            info.trackId = property->trackId;
            info.channelCount = entry->channelCount;
            // The language is kept only once its track is in the map, so that a later
            // replacement always lands on an element that exists.
            if (mTrackIndexMap.add(i) >= 0) kept.add(property->language, info);
            continue;
        }
        // A later 6-channel track takes the place of a kept 2-channel one; the rest hide.
        AudioTrackInfo& info = kept.editValueAt(static_cast<size_t>(at));
        // Only the exact step from 2 to 6 channels replaces a track. With 2, 6 and 6 channels in
        // one language the second track stays, as the kept count is then 6; a kept 1-channel track
        // is not replaced.
        if (info.channelCount == 2 && entry->channelCount == 6) {
            // Keeps the default audio ID on a visible track. This must come before info.trackId is
            // overwritten, or the comparison would no longer see the replaced track's ID.
            if (mHaveDefaultTrackIDs &&
                static_cast<uint32_t>(mDefaultTrackIDs.audio) == info.trackId) {
                mDefaultTrackIDs.audio = static_cast<int32_t>(property->trackId);
            }
            info.trackId = property->trackId;
            info.channelCount = 6;
            // Overwriting in place leaves the map's size and order alone, so the positions stored
            // for other languages stay right.
            mTrackIndexMap.editItemAt(static_cast<size_t>(info.filteredIndex)) = i;
        }
    }
}

// Index 0 stands for the movie in metadata queries and has no place in the map. With the map [1,
// 3, 4], 2 gives 3 and 4 gives -1.
int TarnFilteredMetadataRetriever::getOriginalTrackIndex(int index) const {
    if (index == 0) return 0;
    if (index < 0 || static_cast<size_t>(index) > mTrackIndexMap.size()) return -1;
    return mTrackIndexMap[static_cast<size_t>(index - 1)];
}

// Takes a file index, not a visible one, so filterAudioTracks can call it before the map is
// complete. The type test is what makes the downcast valid.
StsdAtom::MP4AudioSampleEntry* TarnFilteredMetadataRetriever::getMP4AudioSampleEntry(
    int trackIndex) {
    TARN::Vector<StsdAtom::SampleEntry*>* entries = mRetriever.extractSampleEntries(trackIndex);
    if (entries == nullptr || entries->isEmpty()) return nullptr;
    StsdAtom::SampleEntry* first = (*entries)[0];
    if (first == nullptr || first->type != StsdAtom::SampleEntry::TYPE_MP4_AUDIO) return nullptr;
    return static_cast<StsdAtom::MP4AudioSampleEntry*>(first);
}

const char* TarnFilteredMetadataRetriever::extractMetadata(int keyCode) {
    if (keyCode != kKeyNumTracks) return mRetriever.extractMetadata(keyCode);
    if (mNumTrackStr.length() == 0) {
        android::String8 count =
            android::String8::format("%d", static_cast<int>(getTarnMetadataTrackCount()));
        mNumTrackStr.setTo(count);
        // A count that could not be formatted is no answer, and the next call tries again.
        if (mNumTrackStr.length() == 0) return nullptr;
    }
    return mNumTrackStr.c_str();
}

uint32_t TarnFilteredMetadataRetriever::getTarnMetadataTrackCount() {
    return static_cast<uint32_t>(mTrackIndexMap.size());
}

android::VideoFrame* TarnFilteredMetadataRetriever::getTarnIconImage() {
    return mRetriever.getTarnIconImage();
}

int TarnFilteredMetadataRetriever::extractTarnMetadataLanguage(
    int type, int trackIndex, KelList<LanguageISO6392T>* languages) {
    return OnFileTrack(*this, trackIndex, [&](int track) {
        return mRetriever.extractTarnMetadataLanguage(type, track, languages);
    });
}

int TarnFilteredMetadataRetriever::extractTarnMetadata(int type, int trackIndex,
                                                       KelList<StringUTF16BE>* texts) {
    return OnFileTrack(*this, trackIndex, [&](int track) {
        return mRetriever.extractTarnMetadata(type, track, texts);
    });
}

int TarnFilteredMetadataRetriever::extractTarnMetadata(int type, int trackIndex, int itemIndex,
                                                       StringUTF16BE* text) {
    return OnFileTrack(*this, trackIndex, [&](int track) {
        return mRetriever.extractTarnMetadata(type, track, itemIndex, text);
    });
}

int TarnFilteredMetadataRetriever::extractTarnMetadataAtBinary(int type, int trackIndex,
                                                               int itemIndex, ByteStream* value) {
    return OnFileTrack(*this, trackIndex, [&](int track) {
        return mRetriever.extractTarnMetadataAtBinary(type, track, itemIndex, value);
    });
}

int TarnFilteredMetadataRetriever::extractTarnIconImage(int itemIndex,
                                                        KelList<ByteStream>* artworks) {
    // itemIndex counts artworks, not tracks, so it needs no translation.
    return mRetriever.extractTarnIconImage(itemIndex, artworks);
}

int TarnFilteredMetadataRetriever::extractTarnWallpaper(int itemIndex,
                                                        KelList<ByteStream>* artworks) {
    return mRetriever.extractTarnWallpaper(itemIndex, artworks);
}

MtdtAtom::Metadata::ChapterIndex* TarnFilteredMetadataRetriever::extractTarnChapterIndex() {
    return mRetriever.extractTarnChapterIndex();
}

MtdtAtom::Metadata::TrackProperty* TarnFilteredMetadataRetriever::extractTarnTrackProperty(
    int trackIndex) {
    return OnFileTrack(*this, trackIndex,
                       [&](int track) { return mRetriever.extractTarnTrackProperty(track); });
}

TARN::Vector<StsdAtom::SampleEntry*>* TarnFilteredMetadataRetriever::extractSampleEntries(
    int trackIndex) {
    return OnFileTrack(*this, trackIndex,
                       [&](int track) { return mRetriever.extractSampleEntries(track); });
}

UuidProfAtom* TarnFilteredMetadataRetriever::extractTarnProfile() {
    return mRetriever.extractTarnProfile();
}

int TarnFilteredMetadataRetriever::extractTarnArtworkSelectionFlag(int type, int itemIndex,
                                                                   uint32_t* flag) {
    return mRetriever.extractTarnArtworkSelectionFlag(type, itemIndex, flag);
}

int TarnFilteredMetadataRetriever::extractTarnUserDefinedMetadataType(int trackIndex,
                                                                      KelList<uint32_t>* types) {
    return OnFileTrack(*this, trackIndex, [&](int track) {
        return mRetriever.extractTarnUserDefinedMetadataType(track, types);
    });
}

int TarnFilteredMetadataRetriever::extractTarnUserDefinedMetadataTypeLanguage(
    int trackIndex, KelList<LanguageISO6392T>* languages) {
    return OnFileTrack(*this, trackIndex, [&](int track) {
        return mRetriever.extractTarnUserDefinedMetadataTypeLanguage(track, languages);
    });
}

int TarnFilteredMetadataRetriever::extractTarnMetadataEncodingType(
    int type, int trackIndex, KelList<unsigned short>* encodings) {
    return OnFileTrack(*this, trackIndex, [&](int track) {
        return mRetriever.extractTarnMetadataEncodingType(type, track, encodings);
    });
}

int TarnFilteredMetadataRetriever::extractTarnMetadataEncodingType(int type, int trackIndex,
                                                                   int itemIndex,
                                                                   unsigned short* encoding) {
    return OnFileTrack(*this, trackIndex, [&](int track) {
        return mRetriever.extractTarnMetadataEncodingType(type, track, itemIndex, encoding);
    });
}

int TarnFilteredMetadataRetriever::extractTarnUserDefinedMetadataTypeDescription(
    int trackIndex, KelList<StringUTF16BE>* descriptions) {
    return OnFileTrack(*this, trackIndex, [&](int track) {
        return mRetriever.extractTarnUserDefinedMetadataTypeDescription(track, descriptions);
    });
}

int TarnFilteredMetadataRetriever::extractTarnDefaultTrackID(int* audioTrackId,
                                                             int* graphicsTrackId) {
    // Answers from the copy made while filtering, so the audio ID names the 6-channel track if
    // that replaced the default. On 0 neither output is written.
    if (!mHaveDefaultTrackIDs) return 0;
    *audioTrackId = mDefaultTrackIDs.audio;
    *graphicsTrackId = mDefaultTrackIDs.graphics;
    return 1;
}

int TarnFilteredMetadataRetriever::extractTarnMovieDurationAndTimescale(int64_t* duration,
                                                                        uint32_t* timescale) {
    // Duration and timescale belong to the movie, so hiding tracks does not affect them.
    return mRetriever.extractTarnMovieDurationAndTimescale(duration, timescale);
}

int TarnFilteredMetadataRetriever::extractTarnMovieCreationTime(uint32_t* creationTime) {
    return mRetriever.extractTarnMovieCreationTime(creationTime);
}

}  // namespace TARN
