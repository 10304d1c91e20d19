#include "atoms/FormatConstants.h"
#include "atoms/StandardAtoms.h"
#include "base/TarnFile.h"

namespace TARN {

bool FtypAtom::IsThisAtom(const char* type) { return IsAtomType(type, "ftyp"); }

int FtypAtom::Parse(TarnFile* file, uint32_t size) {
    if (size < 4) return kResultFtyp;
    if (!file->ReadBuffer(majorBrand, 4)) return kResultFtyp;
    if (!file->Seek(static_cast<int64_t>(size - 4))) return kResultFtyp;
    return kResultOk;
}

bool UuidAtom::IsThisAtom(const char* type) { return IsAtomType(type, "uuid"); }

// Nonzero means success, unlike Parse; WalkChildren first checks that the payload holds 16 bytes.
int UuidAtom::GetType(TarnFile* file, uint32_t /*size*/, unsigned char* uuid) {
    return file->ReadBuffer(uuid, 16);
}

}  // namespace TARN
