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
        if (ftyp == nullptr && FtypAtom::IsThisAtom(child.type)) {
            return ParseTopLevel(ftyp, file, child);
        }
        if (moov == nullptr && MoovAtom::IsThisAtom(child.type)) {
            return ParseTopLevel(moov, file, child);
        }
        if (child.uuid != nullptr) {
            if (prof == nullptr && UuidProfAtom::IsThisType(child.uuid)) {
                return ParseTopLevel(prof, file, child);
            }
            if (mtsd == nullptr && UuidMtsdAtom::IsThisType(child.uuid)) {
                return ParseTopLevel(mtsd, file, child);
            }
            return kSkipChild;
        }
        if (mfra == nullptr && MfraAtom::IsThisAtom(child.type)) {
            return ParseTopLevel(mfra, file, child);
        }
        return kSkipChild;
    });
    if (result != kResultOk) return result;
    if (moov == nullptr || prof == nullptr) return kResultMissingAtom;
    return kResultOk;
}

int TarnMpeg4File::ParseProfOnly(TarnFile* file, int64_t size) {
    Clear();
    // Ends the walk at the first PROF atom once it parsed: nothing after it is read.
    constexpr int kProfParsed = kSkipChild + 1;
    const int result = WalkChildren(file, size, kTopLevelRules, [&](const ChildAtom& child) {
        if (child.uuid == nullptr || !UuidProfAtom::IsThisType(child.uuid)) return kSkipChild;
        const int parsed = ParseTopLevel(prof, file, child);
        return parsed == kResultOk ? kProfParsed : parsed;
    });
    if (result == kProfParsed) return kResultOk;
    if (result != kResultOk) return result;
    return kResultMissingAtom;
}

}  // namespace TARN
