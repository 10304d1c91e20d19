// PROF and its FPRF, APRF and VPRF children.
#include <new>

#include "atoms/CountedList.h"
#include "atoms/FormatConstants.h"
#include "atoms/TarnAtoms.h"
#include "atoms/VendorUuid.h"
#include "base/TreePool.h"

namespace TARN {

namespace {

// PROF children are a counted list of atoms, each at least a header; padding after them is
// skipped.
constexpr CountedListRules kProfChildRules{kResultProf, 0, Leftover::kSkipped};

// Reads the next child header; the whole child must fit in what is left of the payload.
bool ReadFittingChild(TarnFile* file, ItemBytes& bytes, uint32_t* payload, char* type) {
    if (!file->GetAtomSizeAndName(payload, type)) return false;
    return bytes.Claim(static_cast<int64_t>(*payload) + kAtomHeaderSize);
}

// Appends a new record to `list` and parses the child payload into it.
template <typename T>
int ParseNewRecord(KelList<T>* list, TarnFile* file, uint32_t size) {
    if (!list->AddNew()) return kResultProf;
    return list->Last()->Parse(file, size);
}

// Skips `skip` bytes, then reads `count` 32-bit numbers into `values`.
bool ReadNumbers(TarnFile* file, uint32_t skip, uint32_t* values, int count) {
    if (!file->SkipAtom(skip)) return false;
    for (int i = 0; i < count; ++i) {
        if (!file->ReadValue(&values[i], 4)) return false;
    }
    return true;
}

}  // namespace

bool UuidProfFprfAtom::IsThisAtom(const char* type) { return IsAtomType(type, "FPRF"); }
bool UuidProfAprfAtom::IsThisAtom(const char* type) { return IsAtomType(type, "APRF"); }
bool UuidProfVprfAtom::IsThisAtom(const char* type) { return IsAtomType(type, "VPRF"); }

int UuidProfFprfAtom::Parse(TarnFile* file, uint32_t size) {
    if (size != 12) return kResultFprf;
    if (!ReadNumbers(file, 4, &value, 1) || !file->SkipAtom(4)) return kResultFprf;
    return kResultOk;
}

int UuidProfAprfAtom::Parse(TarnFile* file, uint32_t size) {
    if (size != 36) return kResultAprf;
    return ReadNumbers(file, 4, values, 8) ? kResultOk : kResultAprf;
}

int UuidProfVprfAtom::Parse(TarnFile* file, uint32_t size) {
    if (size != 44) return kResultVprf;
    if (!ReadNumbers(file, 4, &id, 1) || !ReadNumbers(file, 0, values, 7) ||
        !ReadNumbers(file, 0, &visualSize, 1) || !ReadNumbers(file, 0, &pixelAspectRatio, 1)) {
        return kResultVprf;
    }
    return kResultOk;
}

UuidProfAtom::UuidProfAtom()
    : version(0),
      flags(0),
      entryCount(0),
      fprf(new (std::nothrow) UuidProfFprfAtom()),
      aprfs(TreePool::New<KelList<UuidProfAprfAtom>>()),
      vprfs(TreePool::New<KelList<UuidProfVprfAtom>>()) {}

UuidProfAtom::~UuidProfAtom() {
    delete fprf;
    TreePool::Delete(aprfs);
    TreePool::Delete(vprfs);
}

bool UuidProfAtom::IsThisType(const unsigned char* uuid) { return IsVendorUuid(uuid, kProfUuid); }

int UuidProfAtom::Parse(TarnFile* file, uint32_t size) {
    if (fprf == nullptr || aprfs == nullptr || vprfs == nullptr) return kResultProf;
    aprfs->Clear();
    vprfs->Clear();
    if (size <= 8) return kResultProf;
    flags = 0;
    if (!file->ReadValue(&version, 1) || !file->ReadValue(&flags, 3) ||
        !file->ReadValue(&entryCount, 4)) {
        return kResultProf;
    }
    // The FPRF comes first and counts as one of `entryCount` children; it is read even when
    // the count says none.
    const uint32_t childCount = entryCount == 0 ? 1 : entryCount;
    bool readFprf = false;
    return WalkCounted(file, childCount, size - 8, kProfChildRules, [&](ItemBytes& bytes) {
        uint32_t payload = 0;
        char type[5];
        if (!ReadFittingChild(file, bytes, &payload, type)) return static_cast<int>(kResultProf);
        if (!readFprf) {
            if (!UuidProfFprfAtom::IsThisAtom(type)) return static_cast<int>(kResultProf);
            readFprf = true;
            return fprf->Parse(file, payload);
        }
        if (UuidProfAprfAtom::IsThisAtom(type)) return ParseNewRecord(aprfs, file, payload);
        if (UuidProfVprfAtom::IsThisAtom(type)) return ParseNewRecord(vprfs, file, payload);
        return static_cast<int>(kResultProf);
    });
}

}  // namespace TARN
