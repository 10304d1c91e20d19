// The media framework's standard metadata keys, answered as text.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "base/platform/Log.h"
#include "base/platform/String8.h"
#include "retriever/MetadataKeys.h"
#include "retriever/RetrieverLog.h"
#include "retriever/TarnMetadataRetriever.h"

namespace TARN {

namespace {

constexpr size_t kTextBufferSize = 32;
constexpr int64_t kSeconds1904To1970 = 2082844800;

const char kMimeType[] = "video/vnd.brevan.qvf";
const char kYes[] = "yes";
const char kOne[] = "1";

void Warn(const char* text) { __android_log_print(ANDROID_LOG_WARN, kRetrieverLogTag, "%s", text); }

// A new 32-byte buffer holding `text`, or null (with `failure` logged).
char* NewTextBuffer(const char* text, const char* failure) {
    char* buffer = new (std::nothrow) char[kTextBufferSize];
    if (buffer == nullptr) {
        Warn(failure);
        return nullptr;
    }
    std::snprintf(buffer, kTextBufferSize, "%s", text);
    return buffer;
}

}  // namespace

const char* TarnMetadataRetriever::extractMetadata(int keyCode) {
    if (!mParsed || keyCode < kKeyDate || keyCode > kKeyProtected) return nullptr;
    switch (keyCode) {
        case kKeyDate:
            return dateText();
        case kKeyTitle:
            return titleText();
        case kKeyDuration:
            return durationText();
        case kKeyNumTracks:
            if (mNumTrackBuf == nullptr) {
                char text[kTextBufferSize];
                std::snprintf(text, sizeof(text), "%d",
                              static_cast<int>(getTarnMetadataTrackCount()));
                mNumTrackBuf = NewTextBuffer(text, "Failed to allocate mNumTrackBuf!");
            }
            return mNumTrackBuf;
        case kKeyMimeType:
            return kMimeType;
        case kKeyHasAudio:
            return hasMediaTrack(MtdtAtom::Metadata::TrackProperty::TRACK_TYPE_AUDIO) ? kYes
                                                                                      : nullptr;
        case kKeyHasVideo:
            return hasMediaTrack(MtdtAtom::Metadata::TrackProperty::TRACK_TYPE_VIDEO) ? kYes
                                                                                      : nullptr;
        case kKeyVideoWidth:
        case kKeyVideoHeight:
            return visualSizeText(keyCode == kKeyVideoWidth);
        case kKeyProtected:
            if (mMpeg4File->ftyp != nullptr &&
                std::memcmp(mMpeg4File->ftyp->majorBrand, "QTRB", 4) == 0) {
                return kOne;
            }
            return nullptr;
        default:
            return nullptr;
    }
}

const char* TarnMetadataRetriever::dateText() {
    if (mDateBuf != nullptr) return mDateBuf;
    uint32_t creationTime = 0;
    if (!extractTarnMovieCreationTime(&creationTime)) return nullptr;
    // 64-bit time: dates from 2038 on are given as they are, not wrapped.
    const time_t unixTime =
        static_cast<time_t>(static_cast<int64_t>(creationTime) - kSeconds1904To1970);
    struct tm broken;
    if (gmtime_r(&unixTime, &broken) == nullptr) return nullptr;
    char text[kTextBufferSize];
    if (std::strftime(text, sizeof(text), "%Y%m%dT%H%M%S.000Z", &broken) == 0) return nullptr;
    android::String8 date;
    if (date.setTo(text) != 0) return nullptr;
    mDateBuf = NewTextBuffer(date.string(), "Failed to allocate mDateBuf!");
    return mDateBuf;
}

const char* TarnMetadataRetriever::durationText() {
    if (mDurationBuf != nullptr) return mDurationBuf;
    int64_t duration = 0;
    uint32_t timescale = 0;
    if (!extractTarnMovieDurationAndTimescale(&duration, &timescale)) return nullptr;
    __android_log_print(ANDROID_LOG_DEBUG, kRetrieverLogTag,
                        "extractMetadata(Duration) : duration=%" PRId64 ", timeScale=%" PRIu32,
                        duration, timescale);
    if (timescale == 0) return nullptr;
    // The product in 128 bits, so that every duration whose milliseconds fit in 64 bits is
    // exact; beyond that there is no answer.
    const __int128 milliseconds = static_cast<__int128>(duration) * 1000 / timescale;
    if (milliseconds > INT64_MAX || milliseconds < INT64_MIN) return nullptr;
    char text[kTextBufferSize];
    std::snprintf(text, sizeof(text), "%" PRId64, static_cast<int64_t>(milliseconds));
    mDurationBuf = NewTextBuffer(text, "Failed to allocate mDurationBuf!");
    return mDurationBuf;
}

const char* TarnMetadataRetriever::visualSizeText(bool width) {
    char*& buffer = width ? mVideoWidthBuf : mVideoHeightBuf;
    if (buffer != nullptr) return buffer;
    int w = 0;
    int h = 0;
    if (!extractVisualSize(&w, &h)) return nullptr;
    char text[kTextBufferSize];
    std::snprintf(text, sizeof(text), "%d", width ? w : h);
    buffer = NewTextBuffer(
        text, width ? "Failed to allocate mVideoWidthBuf!" : "Failed to allocate mVideoHeightBuf!");
    return buffer;
}

const char* TarnMetadataRetriever::titleText() {
    if (mTitleBuf != nullptr) return mTitleBuf;
    KelList<LanguageISO6392T> languages;
    StringUTF16BE text;
    if (!extractTarnMetadataLanguage(MetadataType::kTitle, 0, &languages)) {
        Warn("Failed to get languageList from TarnMetadataRetriever");
        return nullptr;
    }
    bool englishWanted = true;
    if (mISO3Lang != nullptr) {
        englishWanted = std::strncmp(mISO3Lang, "eng", 3) != 0;
    } else {
        Warn("Failed to get system language");
    }
    auto titleOf = [&](int item) -> char* {
        if (!extractTarnMetadata(MetadataType::kTitle, 0, item, &text)) return nullptr;
        return addUTF16BEStringTag(&text);
    };

    int englishIndex = -1;
    const int count = static_cast<int>(languages.Count());
    for (int i = 0; i < count && mTitleBuf == nullptr; ++i) {
        const char* code = languages.Get(static_cast<unsigned>(i))->code;
        if (mISO3Lang != nullptr && std::strncmp(code, mISO3Lang, 3) == 0) {
            mTitleBuf = titleOf(i);
        } else if (englishWanted && std::strncmp(code, "eng", 3) == 0) {
            englishIndex = i;
            englishWanted = false;
        }
    }
    if (mTitleBuf == nullptr && englishIndex >= 0) mTitleBuf = titleOf(englishIndex);
    if (mTitleBuf == nullptr && count > 0) mTitleBuf = titleOf(0);
    if (mTitleBuf == nullptr) Warn("Couldn't find the title");
    return mTitleBuf;
}

}  // namespace TARN
