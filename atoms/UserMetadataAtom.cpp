#include <cstring>

#include "atoms/TarnAtoms.h"

namespace TARN {

namespace {
const unsigned char kUsmtType[16] = {'U',  'S',  'M',  'T',  0x21, 0xD2, 0x4F, 0xCE,
                                     0xBB, 0x88, 0x69, 0x5C, 0xFA, 0xC9, 0xC7, 0x40};
}

bool UuidUsmtAtom::IsThisType(const unsigned char* uuid) {
    return std::memcmp(uuid, kUsmtType, 16) == 0;
}

int UuidUsmtAtom::Parse(TarnFile* file, uint32_t size) {
    Clear();
    return file->SkipAtom(size) ? kResultOk : kResultUsmt;
}

}  // namespace TARN
