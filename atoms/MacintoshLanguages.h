// QuickTime media headers may hold a Macintosh language code (below 0x400) where ISO files hold
// a packed ISO 639-2/T code; no packed code is that small.
#pragma once

#include <cstdint>

#include "base/TarnExport.h"

namespace TARN {

// True when the language field of a media header is a Macintosh code or 0x7FFF (unspecified).
TARN_TOOLS_EXPORT bool IsMacintoshLanguage(uint16_t field);

// The ISO 639-2/T code of a Macintosh language code; "und" for 0x7FFF and for codes without
// a language.
TARN_TOOLS_EXPORT const char* MacintoshLanguageToIso(uint16_t code);

}  // namespace TARN
