// Reading helpers for the fixed-layout full atoms (mvhd, tkhd, mdhd, mehd, tfra).
#pragma once

#include <cstdint>

#include "base/TarnFile.h"

namespace TARN {

// The version byte and the 24-bit flags.
inline bool ReadVersionAndFlags(TarnFile* file, uint8_t* version, uint32_t* flags) {
    *flags = 0;
    return file->ReadValue(version, 1) && file->ReadValue(flags, 3);
}

// A field of 8 bytes in version 1 and 4 bytes otherwise. The 4-byte form fills `narrow` and is
// zero-extended into `wide`; the 8-byte form fills `wide` only.
inline bool ReadVersionedField(TarnFile* file, bool isVersion1, uint32_t* narrow, uint64_t* wide) {
    if (isVersion1) return file->ReadValue(wide, 8);
    if (!file->ReadValue(narrow, 4)) return false;
    *wide = *narrow;
    return true;
}

// Passes over what a longer payload holds after the fields read, so the parent's walk finds
// the next header where it belongs.
inline bool SkipTrailingBytes(TarnFile* file, uint64_t payloadSize, uint64_t fieldsRead) {
    if (payloadSize <= fieldsRead) return true;
    return file->SkipAtom(static_cast<uint32_t>(payloadSize - fieldsRead));
}

}  // namespace TARN
