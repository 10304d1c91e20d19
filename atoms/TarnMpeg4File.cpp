#include "atoms/TarnMpeg4File.h"

#include "atoms/ChildWalk.h"

namespace TARN {

namespace {

// Skipped atoms may carry a 64-bit size or run to the end of the file, as media data over
// 4 GiB does. The atoms parsed here keep the 32-bit header their parsers and the MTSD sample
// offsets are counted from: written with another header, they cannot be read.
constexpr ChildWalkRules kTopLevelRules{kResultTopLevel, kResultTopLevel, FitCheck::kAfterChild,
                                        true, true};

template <typename T>
int ParseTopLevel(T*& slot, TarnFile* file, const ChildAtom& child) {
    if (child.large) return kResultTopLevel;
    return ParseNewChild(slot, file, child.size, kResultAllocation);
}

// ParseTopLevel for TakeFirstOfKindWith.
auto TopLevelParser(TarnFile* file, const ChildAtom& child) {
    return [file, &child](auto*& slot) { return ParseTopLevel(slot, file, child); };
}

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
    pool.FreeBlocks();
}

int TarnMpeg4File::Parse(TarnFile* file, int64_t size) {
    Clear();
    const TreePool::Scope scope(&pool);
    const int result = WalkChildren(file, size, kTopLevelRules, [&](const ChildAtom& child) {
        return TakeFirstOfKindWith(child, TopLevelParser(file, child), ftyp, moov, prof, mtsd,
                                   mfra);
    });
    if (result != kResultOk) return result;
    if (moov == nullptr || prof == nullptr) return kResultMissingAtom;
    return kResultOk;
}

int TarnMpeg4File::ParseProfOnly(TarnFile* file, int64_t size) {
    Clear();
    const TreePool::Scope scope(&pool);
    // Ends the walk at the first PROF atom once it parsed: nothing after it is read.
    const int result = WalkChildren(file, size, kTopLevelRules, [&](const ChildAtom& child) {
        const ChildOutcome outcome = TakeFirstOfKindWith(child, TopLevelParser(file, child), prof);
        if (outcome.IsSkip() || outcome.Result() != kResultOk) return outcome;
        return ChildOutcome::EndWalk();
    });
    if (result != kResultOk) return result;
    return prof != nullptr ? kResultOk : kResultMissingAtom;
}

}  // namespace TARN
