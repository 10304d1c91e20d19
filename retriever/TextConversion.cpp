// UTF-16BE texts of the file to UTF-8, and two-letter to three-letter language codes.
#include <unicode/locid.h>
#include <unicode/ucnv.h>

#include <cstring>
#include <new>

#include "base/platform/Log.h"
#include "retriever/RetrieverLog.h"
#include "retriever/TarnMetadataRetriever.h"

namespace TARN {

char* TarnMetadataRetriever::addUTF16BEStringTag(StringUTF16BE* text) {
    if (text == nullptr || text->Len() == 0 || text->Ref() == nullptr) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* utf16 = ucnv_open("UTF-16BE", &status);
    if (U_FAILURE(status) || utf16 == nullptr) return nullptr;
    UConverter* utf8 = ucnv_open("UTF-8", &status);
    if (U_FAILURE(status) || utf8 == nullptr) {
        ucnv_close(utf16);
        return nullptr;
    }
    // No unit needs more than three UTF-8 bytes; one more for the terminator.
    const size_t capacity = static_cast<size_t>(text->Len()) * 3 + 1;
    char* result = new (std::nothrow) char[capacity];
    if (result == nullptr) {
        __android_log_print(ANDROID_LOG_WARN, kRetrieverLogTag, "Failed to allocate retStr!");
        ucnv_close(utf16);
        ucnv_close(utf8);
        return nullptr;
    }
    char* target = result;
    const char* source = reinterpret_cast<const char*>(text->Ref());
    ucnv_convertEx(utf8, utf16, &target, result + capacity, &source,
                   source + static_cast<size_t>(text->Len()) * 2, nullptr, nullptr, nullptr,
                   nullptr, true, true, &status);
    if (U_FAILURE(status) || target >= result + capacity) {
        delete[] result;
        result = nullptr;
    } else {
        *target = '\0';
    }
    ucnv_close(utf16);
    ucnv_close(utf8);
    return result;
}

int TarnMetadataRetriever::ISO2LanguageToISO3Language(char* iso2, char* iso3) {
    if (iso2 == nullptr || std::strlen(iso2) < 2) return 0;
    const char twoLetters[3] = {iso2[0], iso2[1], '\0'};
    icu::Locale locale = icu::Locale::createFromName(twoLetters);
    const char* code = locale.getISO3Language();
    if (code == nullptr || std::strlen(code) != 3) return 0;
    std::memcpy(iso3, code, 4);
    return 1;
}

}  // namespace TARN
