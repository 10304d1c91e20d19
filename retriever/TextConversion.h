// Language codes for the retriever's own use.
#pragma once

namespace TARN {

// The three-letter ISO 639-2 code of the locale `name` (as ICU's Locale::createFromName reads
// it), NUL-terminated in `iso3`; false, leaving `iso3` untouched, when the locale has none.
bool LookUpISO3Language(const char* name, char (&iso3)[4]);

}  // namespace TARN
