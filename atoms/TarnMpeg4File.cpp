#include "atoms/TarnMpeg4File.h"

#include "atoms/ChildWalk.h"

namespace TARN {

namespace {

constexpr ChildWalkRules kTopLevelRules{kResultTopLevel, kResultTopLevel, FitCheck::kAfterChild,
                                        true};

}  // namespace

TarnMpeg4File::TarnMpeg4File()
    : prof(nullptr), mtsd(nullptr), moov(nullptr), mfra(nullptr), ftyp(nullptr) {}

TarnMpeg4File::~TarnMpeg4File() { Clear(); }

void TarnMpeg4File::Clear() {
    // moov, mfra, prof and mtsd join the tree with their parsers.
    delete ftyp;
    prof = nullptr;
    mtsd = nullptr;
    moov = nullptr;
    mfra = nullptr;
    ftyp = nullptr;
}

int TarnMpeg4File::Parse(TarnFile* file, int64_t size) {
    Clear();
    const int result = WalkChildren(file, size, kTopLevelRules, [&](const ChildAtom& child) {
        if (ftyp == nullptr && FtypAtom::IsThisAtom(child.type)) {
            return ParseNewChild(ftyp, file, child.size, kResultAllocation);
        }
        // moov, PROF, MTSD and mfra are recognised and skipped until their parsers exist.
        return kSkipChild;
    });
    if (result != kResultOk) return result;
    if (moov == nullptr || prof == nullptr) return kResultMissingAtom;
    return kResultOk;
}

int TarnMpeg4File::ParseProfOnly(TarnFile* file, int64_t size) {
    Clear();
    const int result = WalkChildren(file, size, kTopLevelRules, [&](const ChildAtom&) {
        return kSkipChild;
    });
    if (result != kResultOk) return result;
    return kResultMissingAtom;
}

}  // namespace TARN
