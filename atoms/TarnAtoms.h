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
class UuidUsmtAtom;

class MtdtAtom {
public:
    class Metadata {
    public:
        class ChapterIndex {};
        class TrackProperty {};
    };
};

}  // namespace TARN
