// mfra and its track fragment random-access tables.
#include <cstring>

#include "atoms/ChildWalk.h"
#include "atoms/FullAtomFields.h"

namespace TARN {

namespace {

constexpr ChildWalkRules kMfraRules{kResultMfra, kResultMfra, FitCheck::kAfterChild, false};

constexpr uint32_t kTfraHead = 16;

// Bytes of traf_number, trun_number and sample_number: each 2-bit length size plus one.
uint32_t EntryNumberBytes(uint32_t lengthSizes) {
    return ((lengthSizes >> 4) & 3) + ((lengthSizes >> 2) & 3) + (lengthSizes & 3) + 3;
}

}  // namespace

bool MfraAtom::IsThisAtom(const char* type) { return std::strcmp(type, "mfra") == 0; }

int MfraAtom::Parse(TarnFile* file, uint32_t size) {
    Clear();
    return WalkChildren(file, size, kMfraRules, [&](const ChildAtom& child) {
        if (!TfraAtom::IsThisAtom(child.type)) return ChildOutcome::Skip();
        if (!tfras.AddNew()) return ChildOutcome::Parsed(kResultMfra);
        return ChildOutcome::Parsed(tfras.Last()->Parse(file, child.size));
    });
}

bool TfraAtom::IsThisAtom(const char* type) { return std::strcmp(type, "tfra") == 0; }

// number_of_entry alone bounds the entries. Each entry is allocated only after its time was
// read, so a count beyond the file allocates no more than the file holds.
int TfraAtom::Parse(TarnFile* file, uint32_t size) {
    if (size < kTfraHead) return kResultTfra;
    uint32_t lengthSizes = 0;
    uint32_t entryCount = 0;
    if (!ReadVersionAndFlags(file, &version, &flags) || !file->ReadValue(&trackId, 4) ||
        !file->ReadValue(&lengthSizes, 4) || !file->ReadValue(&entryCount, 4)) {
        return kResultTfra;
    }
    const bool isVersion1 = version == 1;
    const uint32_t timeBytes = isVersion1 ? 8 : 4;
    const uint32_t afterTime = timeBytes + EntryNumberBytes(lengthSizes);  // moof_offset too
    for (uint32_t i = 0; i < entryCount; ++i) {
        uint64_t time = 0;
        if (!file->ReadValue(&time, timeBytes) || !file->SkipAtom(afterTime)) return kResultTfra;
        if (!entries.AddNew()) return kResultTfra;
        entries.Last()->time = time;
    }
    const uint64_t entryBytes = static_cast<uint64_t>(entryCount) * (timeBytes + afterTime);
    return SkipTrailingBytes(file, size, kTfraHead + entryBytes) ? kResultOk : kResultTfra;
}

}  // namespace TARN
