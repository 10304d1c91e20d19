// mfra and its track fragment random-access tables.

#include "atoms/ChildWalk.h"
#include "atoms/FormatConstants.h"
#include "atoms/FullAtomFields.h"

namespace TARN {

namespace {

constexpr ChildWalkRules kMfraRules{kResultMfra, kResultMfra, FitCheck::kAfterChild, false};

constexpr uint32_t kTfraHead = 16;

// Bytes of traf_number, trun_number and sample_number: each 2-bit length size plus one.
uint32_t EntryNumberBytes(uint32_t lengthSizes) {
    return ((lengthSizes >> 4) & 3) + ((lengthSizes >> 2) & 3) + (lengthSizes & 3) + 3;
}

// Reads a number of the 2-bit length size at `shift` of the length-size word.
bool ReadEntryNumber(TarnFile* file, uint32_t lengthSizes, unsigned shift, uint32_t* number) {
    *number = 0;
    return file->ReadValue(number, ((lengthSizes >> shift) & 3) + 1);
}

}  // namespace

bool MfraAtom::IsThisAtom(const char* type) { return IsAtomType(type, "mfra"); }

int MfraAtom::Parse(TarnFile* file, uint32_t size) {
    Clear();
    return WalkChildren(file, size, kMfraRules, [&](const ChildAtom& child) {
        if (!TfraAtom::IsThisAtom(child.type)) return ChildOutcome::Skip();
        if (!tfras.AddNew()) return ChildOutcome::Parsed(kResultMfra);
        return ChildOutcome::Parsed(tfras.Last()->Parse(file, child.size));
    });
}

bool TfraAtom::IsThisAtom(const char* type) { return IsAtomType(type, "tfra"); }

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
        Entry read;
        if (!file->ReadValue(&read.time, timeBytes)) return kResultTfra;
        // The fragment a time names serves the duration only: an entry cut short by the end
        // of the file keeps its time and names no fragment (its numbers stay 0).
        const int64_t afterTimeAt = file->Tell();
        if (!file->ReadValue(&read.moofOffset, timeBytes) ||
            !ReadEntryNumber(file, lengthSizes, 4, &read.trafNumber) ||
            !ReadEntryNumber(file, lengthSizes, 2, &read.trunNumber) ||
            !ReadEntryNumber(file, lengthSizes, 0, &read.sampleNumber)) {
            const uint64_t time = read.time;
            read = Entry();
            read.time = time;
            if (!file->SeekFromTop(afterTimeAt + afterTime)) return kResultTfra;
        }
        if (!entries.AddNew()) return kResultTfra;
        *entries.Last() = read;
    }
    const uint64_t entryBytes = static_cast<uint64_t>(entryCount) * (timeBytes + afterTime);
    return SkipTrailingBytes(file, size, kTfraHead + entryBytes) ? kResultOk : kResultTfra;
}

}  // namespace TARN
