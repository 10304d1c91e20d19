// The media framework's standard metadata keys, answered as text.
#include <charconv>
#include <cinttypes>
#include <cstring>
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

constexpr int64_t kSecondsPerDay = 86400;

// A new 32-byte buffer holding `text`, or null (with `failure` logged).
char* NewTextBuffer(const char* text, const char* failure) {
    char* buffer = new (std::nothrow) char[kTextBufferSize];
    if (buffer == nullptr) {
        LogWarning(failure);
        return nullptr;
    }
    // As snprintf "%s" into the buffer would: cut to what fits before the terminator.
    const size_t length = strnlen(text, kTextBufferSize - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return buffer;
}

// `value` in decimal, as "%d" or "%lld" would write it, NUL-terminated; `text` holds any value.
template <typename Integer>
void FormatDecimal(Integer value, char (&text)[kTextBufferSize]) {
    *std::to_chars(text, text + kTextBufferSize - 1, value).ptr = '\0';
}

// `value` (0 to 99) as two digits at `out`.
char* TwoDigits(int value, char* out) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

// The civil date of a count of days since 1970-01-01 in the proleptic Gregorian calendar,
// in 64-bit arithmetic of its own so that the answer does not depend on the width of the
// platform's time_t. Counts in eras of 400 years (146097 days), each starting on 1 March, so
// that the leap day falls at the end of the year of the era.
struct CivilDate {
    int64_t year;
    int month;  // 1 to 12
    int day;    // 1 to 31
};

CivilDate CivilFromDays(int64_t days) {
    constexpr int64_t kDaysPerEra = 146097;
    const int64_t shifted = days + 719468;  // days from 0000-03-01
    const int64_t era = (shifted >= 0 ? shifted : shifted - (kDaysPerEra - 1)) / kDaysPerEra;
    const int64_t dayOfEra = shifted - era * kDaysPerEra;  // 0 to 146096
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // 0 to 399
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;  // 0 (March) to 11 (February)
    CivilDate date;
    date.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    date.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

// A creation time (seconds since 1904-01-01 00:00:00 UTC) as year, month, day, the letter T,
// hours, minutes, seconds and ".000Z". Its 32 bits reach 1904 to 2040: the year always has four
// digits.
void FormatCreationDate(uint32_t secondsSince1904, char (&text)[kTextBufferSize]) {
    const int64_t unixTime = static_cast<int64_t>(secondsSince1904) - kSeconds1904To1970;
    int64_t days = unixTime / kSecondsPerDay;
    int64_t seconds = unixTime % kSecondsPerDay;
    if (seconds < 0) {
        seconds += kSecondsPerDay;
        days -= 1;
    }
    const CivilDate date = CivilFromDays(days);
    const int year = static_cast<int>(date.year);
    char* out = TwoDigits(year / 100, text);
    out = TwoDigits(year % 100, out);
    out = TwoDigits(date.month, out);
    out = TwoDigits(date.day, out);
    *out++ = 'T';
    out = TwoDigits(static_cast<int>(seconds / 3600), out);
    out = TwoDigits(static_cast<int>(seconds / 60 % 60), out);
    out = TwoDigits(static_cast<int>(seconds % 60), out);
    std::memcpy(out, ".000Z", sizeof(".000Z"));
}

// duration x 1000 / timescale, truncated toward zero, without a product wider than 64 bits:
// whole timescale units and the remainder are scaled apart. Both carry the sign of `duration`,
// so the scaled whole units never exceed the answer and the checks fail only when the answer
// itself leaves 64 bits.
bool ToMilliseconds(int64_t duration, uint32_t timescale, int64_t* milliseconds) {
    const int64_t scale = static_cast<int64_t>(timescale);
    const int64_t wholeUnits = duration / scale;
    const int64_t remainder = duration % scale;  // |remainder| < 2^32: times 1000 fits
    int64_t wholeMilliseconds = 0;
    if (__builtin_mul_overflow(wholeUnits, int64_t{1000}, &wholeMilliseconds)) return false;
    return !__builtin_add_overflow(wholeMilliseconds, remainder * 1000 / scale, milliseconds);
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
                FormatDecimal(static_cast<int>(getTarnMetadataTrackCount()), text);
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
    char text[kTextBufferSize];
    FormatCreationDate(creationTime, text);
    android::String8 date;
    if (date.setTo(text) != 0) return nullptr;
    mDateBuf = NewTextBuffer(date.c_str(), "Failed to allocate mDateBuf!");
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
    int64_t milliseconds = 0;
    if (!ToMilliseconds(duration, timescale, &milliseconds)) return nullptr;
    char text[kTextBufferSize];
    FormatDecimal(milliseconds, text);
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
    FormatDecimal(width ? w : h, text);
    buffer = NewTextBuffer(
        text, width ? "Failed to allocate mVideoWidthBuf!" : "Failed to allocate mVideoHeightBuf!");
    return buffer;
}

const char* TarnMetadataRetriever::titleText() {
    if (mTitleBuf != nullptr) return mTitleBuf;
    KelList<LanguageISO6392T> languages;
    StringUTF16BE text;
    if (!extractTarnMetadataLanguage(MetadataType::kTitle, 0, &languages)) {
        LogWarning("Failed to get languageList from TarnMetadataRetriever");
        return nullptr;
    }
    bool englishWanted = true;
    if (mISO3Lang != nullptr) {
        englishWanted = std::strncmp(mISO3Lang, "eng", 3) != 0;
    } else {
        LogWarning("Failed to get system language");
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
    if (mTitleBuf == nullptr) LogWarning("Couldn't find the title");
    return mTitleBuf;
}

}  // namespace TARN
