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
        if (ftyp == nullptr && FtypAtom::IsThisAtom(child.type)) {
            return ParseNewChild(ftyp, file, child.size, kResultAllocation);
        }
        if (moov == nullptr && MoovAtom::IsThisAtom(child.type)) {
            return ParseNewChild(moov, file, child.size, kResultAllocation);
        }
        if (child.uuid != nullptr) {
            if (prof == nullptr && UuidProfAtom::IsThisType(child.uuid)) {
                return ParseNewChild(prof, file, child.size, kResultAllocation);
            }
            if (mtsd == nullptr && UuidMtsdAtom::IsThisType(child.uuid)) {
                return ParseNewChild(mtsd, file, child.size, kResultAllocation);
            }
            return kSkipChild;
        }
        if (mfra == nullptr && MfraAtom::IsThisAtom(child.type)) {
            return ParseNewChild(mfra, file, child.size, kResultAllocation);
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
        const int parsed = ParseNewChild(prof, file, child.size, kResultAllocation);
        return parsed == kResultOk ? kProfParsed : parsed;
    });
    if (result == kProfParsed) return kResultOk;
    if (result != kResultOk) return result;
    return kResultMissingAtom;
}

}  // namespace TARN
