// The vendor "uuid" atoms: the profile (PROF), the user metadata (USMT) and the metadata
// sample store (MTSD).
#pragma once

#include <cstdint>

#include "atoms/ResultCodes.h"
#include "base/TarnFile.h"
#include "base/TarnTypes.h"

namespace TARN {

class UuidProfAtom;
class UuidMtsdAtom;

// The user-metadata atom of the movie and of each track. (Its children join with their
// parsers; until then its payload is skipped.)
class UuidUsmtAtom {
public:
    UuidUsmtAtom() = default;
    ~UuidUsmtAtom() { Clear(); }
    UuidUsmtAtom(const UuidUsmtAtom&) = delete;
    UuidUsmtAtom& operator=(const UuidUsmtAtom&) = delete;

    static bool IsThisType(const unsigned char* uuid);
    void Clear() {}
    int Parse(TarnFile* file, uint32_t size);
};

class MtdtAtom {
public:
    class Metadata {
    public:
        class ChapterIndex {};
        class TrackProperty {};
    };
};

}  // namespace TARN
