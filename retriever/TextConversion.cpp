// UTF-16BE texts of the file to UTF-8, and two-letter to three-letter language codes.
#include "retriever/TextConversion.h"

#include <unicode/locid.h>
#include <unicode/ucnv.h>

#include <cstring>
#include <new>

#include "base/platform/Log.h"
#include "base/platform/Properties.h"
#include "retriever/RetrieverLog.h"
#include "retriever/TarnMetadataRetriever.h"

namespace TARN {

namespace {

// The two converters of a text, opened on first use and closed with the object.
struct UTF16BEToUTF8Converters {
    UConverter* utf16 = nullptr;
    UConverter* utf8 = nullptr;

    ~UTF16BEToUTF8Converters() {
        if (utf16 != nullptr) ucnv_close(utf16);
        if (utf8 != nullptr) ucnv_close(utf8);
    }
    // Whether both are open, opening what is not; a failed open is tried again next time.
    bool Open() {
        UErrorCode status = U_ZERO_ERROR;
        if (utf16 == nullptr) utf16 = ucnv_open("UTF-16BE", &status);
        if (U_FAILURE(status) || utf16 == nullptr) return false;
        if (utf8 == nullptr) utf8 = ucnv_open("UTF-8", &status);
        return U_SUCCESS(status) && utf8 != nullptr;
    }
};

// Set when the thread's converters are closed (a plain flag: it outlives them).
thread_local bool tConvertersClosed = false;

// A thread keeps its pair until it ends: opening a pair costs more than converting a title.
struct ThreadConverters : UTF16BEToUTF8Converters {
    ~ThreadConverters() { tConvertersClosed = true; }
};

thread_local ThreadConverters tConverters;

// The last locale name a thread looked up and its answer: every retriever looks up the device
// language when it is made, and a host makes one per file. An empty name remembers nothing.
struct LastLanguageLookup {
    bool found = false;
    char name[PROPERTY_VALUE_MAX] = {};
    char iso3[4] = {};
};

thread_local LastLanguageLookup tLastLanguageLookup;

}  // namespace

char* TarnMetadataRetriever::addUTF16BEStringTag(StringUTF16BE* text) {
    if (text == nullptr || text->Len() == 0 || text->Ref() == nullptr) return nullptr;
    // A conversion from a host's thread-local object that outlives the thread's pair opens its own.
    UTF16BEToUTF8Converters late;
    UTF16BEToUTF8Converters& converters = tConvertersClosed ? late : tConverters;
    if (!converters.Open()) return nullptr;
    // No unit needs more than three UTF-8 bytes; one more for the terminator.
    const size_t capacity = static_cast<size_t>(text->Len()) * 3 + 1;
    char* result = new (std::nothrow) char[capacity];
    if (result == nullptr) {
        __android_log_print(ANDROID_LOG_WARN, kRetrieverLogTag, "Failed to allocate retStr!");
        return nullptr;
    }
    char* target = result;
    const char* source = reinterpret_cast<const char*>(text->Ref());
    UErrorCode status = U_ZERO_ERROR;
    // Both converters are reset first, so nothing of an earlier conversion carries over.
    ucnv_convertEx(converters.utf8, converters.utf16, &target, result + capacity, &source,
                   source + static_cast<size_t>(text->Len()) * 2, nullptr, nullptr, nullptr,
                   nullptr, true, true, &status);
    if (U_FAILURE(status) || target >= result + capacity) {
        delete[] result;
        result = nullptr;
    } else {
        *target = '\0';
    }
    return result;
}

int TarnMetadataRetriever::ISO2LanguageToISO3Language(char* iso2, char* iso3) {
    if (iso2 == nullptr || std::strlen(iso2) < 2) return 0;
    const char twoLetters[3] = {iso2[0], iso2[1], '\0'};
    char code[4];
    if (!LookUpISO3Language(twoLetters, code)) return 0;
    std::memcpy(iso3, code, 4);
    return 1;
}

bool LookUpISO3Language(const char* name, char (&iso3)[4]) {
    LastLanguageLookup& last = tLastLanguageLookup;
    const size_t length = std::strlen(name);
    // A name too long to remember (or empty) is looked up every time.
    const bool fits = length > 0 && length < sizeof(last.name);
    if (!fits || std::strcmp(last.name, name) != 0) {
        icu::Locale locale = icu::Locale::createFromName(name);
        const char* code = locale.getISO3Language();
        last.found = code != nullptr && std::strlen(code) == 3;
        if (last.found) std::memcpy(last.iso3, code, 4);
        if (fits) {
            std::memcpy(last.name, name, length + 1);
        } else {
            last.name[0] = '\0';
        }
    }
    if (last.found) std::memcpy(iso3, last.iso3, 4);
    return last.found;
}

}  // namespace TARN
