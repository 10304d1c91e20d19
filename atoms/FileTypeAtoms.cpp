#include <cstring>

#include "atoms/StandardAtoms.h"

namespace TARN {

bool FtypAtom::IsThisAtom(const char* type) { return std::strcmp(type, "ftyp") == 0; }

int FtypAtom::Parse(TarnFile* file, uint32_t size) {
    if (size < 4) return kResultFtyp;
    if (!file->ReadBuffer(majorBrand, 4)) return kResultFtyp;
    if (!file->Seek(static_cast<int64_t>(size - 4))) return kResultFtyp;
    return kResultOk;
}

bool UuidAtom::IsThisAtom(const char* type) { return std::strcmp(type, "uuid") == 0; }

int UuidAtom::GetType(TarnFile* file, uint32_t /*size*/, unsigned char* uuid) {
    return file->ReadBuffer(uuid, 16);
}

}  // namespace TARN
