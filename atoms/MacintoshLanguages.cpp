/*
 * Maps Macintosh language codes to three-letter codes through two tables indexed by code, one for
 * each run of assigned numbers, so the gap from 95 to 127 takes no entries. The lookup gives "und"
 * for a packed code just as for an unknown one, so the field has to pass the test first.
 */
#include "atoms/MacintoshLanguages.h"

#include <iterator>

namespace TARN {

namespace {

// Packed letters count from 1 for "a", so the first letter alone adds at least 1 << 10, which is
// 0x400.
constexpr uint16_t kFirstPackedCode = 0x400;
constexpr uint16_t kUnspecified = 0x7FFF;

// Codes 0 to 94, in order.
constexpr const char* kCodes[] = {
    "eng", "fra", "deu", "ita", "nld", "swe", "spa", "dan", "por", "nor",  // 0-9
    "heb", "jpn", "ara", "fin", "ell", "isl", "mlt", "tur", "hrv", "zho",  // 10-19
    "urd", "hin", "tha", "kor", "lit", "pol", "hun", "est", "lav", "sme",  // 20-29
    "fao", "fas", "rus", "zho", "nld", "gle", "sqi", "ron", "ces", "slk",  // 30-39
    "slv", "yid", "srp", "mkd", "bul", "ukr", "bel", "uzb", "kaz", "aze",  // 40-49
    "aze", "hye", "kat", "ron", "kir", "tgk", "tuk", "mon", "mon", "pus",  // 50-59
    "kur", "kas", "snd", "bod", "nep", "san", "mar", "ben", "asm", "guj",  // 60-69
    "pan", "ori", "mal", "kan", "tam", "tel", "sin", "mya", "khm", "lao",  // 70-79
    "vie", "ind", "tgl", "msa", "msa", "amh", "tir", "orm", "som", "swa",  // 80-89
    "kin", "run", "nya", "mlg", "epo",                                     // 90-94
};

// Codes 128 to 151, in order.
constexpr uint16_t kSecondBlock = 128;
constexpr const char* kMoreCodes[] = {
    "cym", "eus", "cat", "lat", "que", "grn", "aym", "tat", "uig", "dzo",  // 128-137
    "jav", "sun", "glg", "afr", "bre", "iku", "gla", "glv", "gle", "ton",  // 138-147
    "ell", "kal", "aze", "nno",                                            // 148-151
};

}  // namespace

bool IsMacintoshLanguage(uint16_t field) {
    return field < kFirstPackedCode || field == kUnspecified;
}

const char* MacintoshLanguageToIso(uint16_t code) {
    if (code < std::size(kCodes)) return kCodes[code];
    // The lower bound is tested before the subtraction, which would otherwise go negative and
    // become a huge index. Code 130 gives index 2, "cat"; code 100 ends as "und".
    if (code >= kSecondBlock && static_cast<size_t>(code - kSecondBlock) < std::size(kMoreCodes)) {
        return kMoreCodes[code - kSecondBlock];
    }
    return "und";
}

}  // namespace TARN
