/*
 * Builds and searches the type-ordered indexes over metadata records. RecordIndexes creates a
 * RecordIndex on the first request for a slot and hands the same one back afterwards; OfType()
 * then answers from its entries. The entries point at records they do not own, so Clear() must run
 * before the tree is deleted.
 */
#include "retriever/MetadataSelection.h"

#include <algorithm>
#include <new>

namespace TARN {

namespace {

// Orders entries by type, and entries against a type number.
struct TypeOrder {
    using Entry = RecordIndex::Entry;
    bool operator()(const Entry& a, const Entry& b) const { return a.type < b.type; }
    bool operator()(const Entry& a, uint32_t type) const { return a.type < type; }
    bool operator()(uint32_t type, const Entry& b) const { return type < b.type; }
};

}  // namespace

bool RecordIndex::Build(const KelList<MtdtAtom::Metadata>& records) {
    delete[] mEntries;
    mEntries = nullptr;
    mCount = 0;
    // The remembered span pointed into the array just deleted.
    mLast = Span{nullptr, 0};
    const uint32_t count = records.Count();
    if (count == 0) return true;
    mEntries = new (std::nothrow) Entry[count];
    if (mEntries == nullptr) return false;
    bool grouped = true;
    for (uint32_t i = 0; i < count; ++i) {
        mEntries[i] = Entry{records.Get(i)->type, records.Get(i)};
        // Types 1, 3, 2 clear the flag at the third record; 1, 1, 3 keep it.
        if (i > 0 && mEntries[i].type < mEntries[i - 1].type) grouped = false;
    }
    // Writers usually store the records type by type already: then there is nothing to sort.
    if (!grouped) std::stable_sort(mEntries, mEntries + count, TypeOrder());
    // Set last, so a failed allocation leaves an index of zero entries.
    mCount = count;
    return true;
}

RecordIndex::Span RecordIndex::OfType(uint32_t type) {
    if (mLast.first != nullptr && type == mLastType) return mLast;
    // Both ends by binary search, so that asking for one record of a long run costs no walk.
    const auto range = std::equal_range(mEntries, mEntries + mCount, type, TypeOrder());
    const Span span{range.first, static_cast<uint32_t>(range.second - range.first)};
    // Empty answers are not remembered, so a miss keeps the last useful span.
    if (span.count > 0) {
        mLastType = type;
        mLast = span;
    }
    return span;
}

RecordIndex* RecordIndexes::Of(const MtdtAtom* mtdt, uint32_t slot, uint32_t slotCount) {
    if (mtdt == nullptr || mtdt->metadataList == nullptr || slot >= slotCount) return nullptr;
    if (mSlots == nullptr) {
        mSlots = new (std::nothrow) RecordIndex*[slotCount]();
        if (mSlots == nullptr) return nullptr;
        mSlotCount = slotCount;
    }
    if (slot >= mSlotCount) return nullptr;
    if (mSlots[slot] != nullptr) return mSlots[slot];
    RecordIndex* index = new (std::nothrow) RecordIndex();
    if (index == nullptr) return nullptr;
    // A failed build is not stored, so the next query tries again.
    if (!index->Build(*mtdt->metadataList)) {
        delete index;
        return nullptr;
    }
    mSlots[slot] = index;
    return index;
}

void RecordIndexes::Clear() {
    for (uint32_t i = 0; i < mSlotCount; ++i) delete mSlots[i];
    delete[] mSlots;
    mSlots = nullptr;
    mSlotCount = 0;
}

}  // namespace TARN
