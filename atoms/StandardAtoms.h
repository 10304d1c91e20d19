// The standard ISO base media atoms the library reads.
#pragma once

#include <cstdint>

#include "atoms/ResultCodes.h"
#include "base/TarnFile.h"
#include "base/TarnTypes.h"
#include "base/platform/Vector.h"

namespace TARN {

class FtypAtom {
public:
    FtypAtom() : majorBrand{0, 0, 0, 0} {}
    static bool IsThisAtom(const char* type);
    int Parse(TarnFile* file, uint32_t size);

    unsigned char majorBrand[4];  // as it stands in the file
};

// Groups the test for "uuid" atoms and the reading of their extended type.
class UuidAtom {
public:
    static bool IsThisAtom(const char* type);
    // Reads the 16-byte extended type; `size` is not used.
    static int GetType(TarnFile* file, uint32_t size, unsigned char* uuid);
};

// Movie and track atoms: declared here so the retriever interface can name them.
class MoovAtom;
class MfraAtom;

class StsdAtom {
public:
    class SampleEntry {
    public:
        virtual ~SampleEntry() = default;
    };
};

}  // namespace TARN
