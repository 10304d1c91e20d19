// USMT and its sample index: MTSM with MTHD and MDST. MTDF and MTDT are in MetadataRecords.cpp.
#include <cstring>
#include <new>

#include "atoms/ChildWalk.h"
#include "atoms/TarnAtoms.h"
#include "atoms/VendorUuid.h"

namespace TARN {

namespace {

// USMT leaves a child that does not fit untouched and ends there; a failed skip ends it too.
constexpr ChildWalkRules kUsmtRules{kResultUsmt, kResultOk, FitCheck::kBeforeChild, false};
constexpr ChildWalkRules kMtsmRules{kResultMtsm, kResultMtsm, FitCheck::kAfterChild, false};

}  // namespace

bool UuidUsmtAtom::IsThisType(const unsigned char* uuid) { return IsVendorUuid(uuid, "USMT"); }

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
        if (mtdf == nullptr && MtdfAtom::IsThisAtom(child.type)) {
            return ParseNewChild(mtdf, file, child.size, kResultUsmt);
        }
        if (mtdt == nullptr && MtdtAtom::IsThisAtom(child.type)) {
            return ParseNewChild(mtdt, file, child.size, kResultUsmt);
        }
        if (mtsm == nullptr && MtsmAtom::IsThisAtom(child.type)) {
            return ParseNewChild(mtsm, file, child.size, kResultUsmt);
        }
        return kSkipChild;
    });
}

bool MtsmAtom::IsThisAtom(const char* type) { return std::strcmp(type, "MTSM") == 0; }

void MtsmAtom::Clear() {
    delete mthd;
    delete mdst;
    mthd = nullptr;
    mdst = nullptr;
}

int MtsmAtom::Parse(TarnFile* file, uint32_t size) {
    Clear();
    return WalkChildren(file, size, kMtsmRules, [&](const ChildAtom& child) {
        if (mthd == nullptr && MthdAtom::IsThisAtom(child.type)) {
            return ParseNewChild(mthd, file, child.size, kResultMtsm);
        }
        if (mdst == nullptr && MdstAtom::IsThisAtom(child.type)) {
            return ParseNewChild(mdst, file, child.size, kResultMtsm);
        }
        return kSkipChild;
    });
}

bool MthdAtom::IsThisAtom(const char* type) { return std::strcmp(type, "MTHD") == 0; }

int MthdAtom::Parse(TarnFile* file, uint32_t size) {
    if (size != 24) return kResultMthd;
    if (!file->SkipAtom(4) || !file->ReadValue(&value1, 4) || !file->ReadValue(&value2, 4) ||
        !file->ReadValue(&id, 4) || !file->SkipAtom(8)) {
        return kResultMthd;
    }
    return kResultOk;
}

MdstAtom::MdstAtom() : sampleCount(0), samples(new (std::nothrow) KelList<Sample>()) {}

MdstAtom::~MdstAtom() { delete samples; }

bool MdstAtom::IsThisAtom(const char* type) { return std::strcmp(type, "MDST") == 0; }

int MdstAtom::Parse(TarnFile* file, uint32_t size) {
    if (samples == nullptr) return kResultMdst;
    samples->Clear();
    if (size < 8) return kResultMdst;
    if (!file->SkipAtom(4) || !file->ReadValue(&sampleCount, 4)) return kResultMdst;
    uint32_t remaining = size - 8;
    for (uint32_t i = 0; i < sampleCount; ++i) {
        if (!samples->AddNew()) return kResultMdst;
        const int result = samples->Last()->Parse(file, remaining);
        if (result != kResultOk) return result;
        remaining -= 20;
    }
    return remaining == 0 ? kResultOk : kResultMdst;
}

int MdstAtom::Sample::Parse(TarnFile* file, uint32_t remaining) {
    if (remaining < 20) return kResultMdst;
    if (!file->ReadValue(&value, 4) || !file->ReadValue(&offset, 4) || !file->ReadValue(&size, 4) ||
        !file->SkipAtom(8)) {
        return kResultMdst;
    }
    return kResultOk;
}

}  // namespace TARN
