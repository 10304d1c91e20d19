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
    delete moov;
    delete mfra;
    delete prof;
    delete mtsd;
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
        return TakeFirstOfKind(file, child, kResultAllocation, ftyp, moov, prof, mtsd, mfra);
    });
    if (result != kResultOk) return result;
    if (moov == nullptr || prof == nullptr) return kResultMissingAtom;
    return kResultOk;
}

int TarnMpeg4File::ParseProfOnly(TarnFile* file, int64_t size) {
    Clear();
    // Ends the walk at the first PROF atom once it parsed: nothing after it is read.
    const int result = WalkChildren(file, size, kTopLevelRules, [&](const ChildAtom& child) {
        const ChildOutcome outcome = TakeFirstOfKind(file, child, kResultAllocation, prof);
        if (outcome.IsSkip() || outcome.Result() != kResultOk) return outcome;
        return ChildOutcome::EndWalk();
    });
    if (result != kResultOk) return result;
    return prof != nullptr ? kResultOk : kResultMissingAtom;
}

}  // namespace TARN
