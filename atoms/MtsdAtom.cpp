// MTSD: the sample store. Its payload is not read here; artworks are loaded from it on demand.
#include "atoms/TarnAtoms.h"
#include "atoms/VendorUuid.h"
#include "base/TarnFile.h"

namespace TARN {

bool UuidMtsdAtom::IsThisType(const unsigned char* uuid) { return IsVendorUuid(uuid, kMtsdUuid); }

int UuidMtsdAtom::Parse(TarnFile* file, uint32_t size) {
    offset = file->Tell();
    if (offset < kUuidHeaderSize) return kResultMtsd;
    offset -= kUuidHeaderSize;
    return file->SkipAtom(size) ? kResultOk : kResultMtsd;
}

}  // namespace TARN
