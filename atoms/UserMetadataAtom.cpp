// USMT and its sample index: MTSM with MTHD and MDST. MTDF and MTDT are in MetadataRecords.cpp.
#include <new>

#include "atoms/ChildWalk.h"
#include "atoms/CountedList.h"
#include "atoms/FormatConstants.h"
#include "atoms/TarnAtoms.h"
#include "atoms/VendorUuid.h"
#include "base/TreePool.h"

namespace TARN {

namespace {

// USMT leaves a child that does not fit untouched and ends there; a failed skip ends it too.
constexpr ChildWalkRules kUsmtRules{kResultUsmt, kResultOk, FitCheck::kBeforeChild, false};
// Where USMT has kResultOk, MTSM has its own error code, and the fit is checked after the child
// instead of before it.
constexpr ChildWalkRules kMtsmRules{kResultMtsm, kResultMtsm, FitCheck::kAfterChild, false};

// The 4 bytes that Parse skips plus the 4-byte sample count.
constexpr uint32_t kMdstHeadSize = 8;
// 20 is what Sample::Parse consumes, three 4-byte fields and 8 skipped bytes, so the two must
// change together.
constexpr CountedListRules kMdstSampleRules{kResultMdst, 20, Leftover::kRefused};

}  // namespace

bool UuidUsmtAtom::IsThisType(const unsigned char* uuid) { return IsVendorUuid(uuid, kUsmtUuid); }

// The pointers are nulled because Clear also runs at the start of each Parse, and a stale one
// would be deleted twice.
void UuidUsmtAtom::Clear() {
    delete mtdf;
    delete mtdt;
    delete mtsm;
    mtdf = nullptr;
    mtdt = nullptr;
    mtsm = nullptr;
}

int UuidUsmtAtom::Parse(TarnFile* file, uint32_t size) {
    Clear();
    // Every child is read through: long record lists come in a few large reads.
    file->ReadThrough(size);
    return WalkChildren(file, size, kUsmtRules, [&](const ChildAtom& child) {
        return TakeFirstOfKind(file, child, kResultUsmt, mtdf, mtdt, mtsm);
    });
}

bool MtsmAtom::IsThisAtom(const char* type) { return IsAtomType(type, "MTSM"); }

void MtsmAtom::Clear() {
    delete mthd;
    delete mdst;
    mthd = nullptr;
    mdst = nullptr;
}

int MtsmAtom::Parse(TarnFile* file, uint32_t size) {
    Clear();
    return WalkChildren(file, size, kMtsmRules, [&](const ChildAtom& child) {
        return TakeFirstOfKind(file, child, kResultMtsm, mthd, mdst);
    });
}

bool MthdAtom::IsThisAtom(const char* type) { return IsAtomType(type, "MTHD"); }

int MthdAtom::Parse(TarnFile* file, uint32_t size) {
    // The steps below consume exactly 24 bytes: 4 skipped, three values of 4, then 8 skipped.
    if (size != 24) return kResultMthd;
    if (!file->SkipAtom(4) || !file->ReadValue(&value1, 4) || !file->ReadValue(&value2, 4) ||
        !file->ReadValue(&id, 4) || !file->SkipAtom(8)) {
        return kResultMthd;
    }
    return kResultOk;
}

// A constructor cannot return an error, so a null list is left for Parse to report.
MdstAtom::MdstAtom() : sampleCount(0), samples(TreePool::New<KelList<Sample>>()) {}

MdstAtom::~MdstAtom() { TreePool::Delete(samples); }

bool MdstAtom::IsThisAtom(const char* type) { return IsAtomType(type, "MDST"); }

int MdstAtom::Parse(TarnFile* file, uint32_t size) {
    if (samples == nullptr) return kResultMdst;
    samples->Clear();
    // Without this check the subtraction below would wrap for a size under 8. With size 48, 40
    // bytes remain, which is room for two samples of 20.
    if (size < kMdstHeadSize) return kResultMdst;
    if (!file->SkipAtom(4) || !file->ReadValue(&sampleCount, 4)) return kResultMdst;
    return WalkCountedList(file, samples, sampleCount, size - kMdstHeadSize, kMdstSampleRules);
}

// The record has a fixed length, so the ItemBytes argument is not needed.
int MdstAtom::Sample::Parse(TarnFile* file, ItemBytes&) {
    if (!file->ReadValue(&value, 4) || !file->ReadValue(&offset, 4) || !file->ReadValue(&size, 4) ||
        !file->SkipAtom(8)) {
        return kResultMdst;
    }
    return kResultOk;
}

}  // namespace TARN
