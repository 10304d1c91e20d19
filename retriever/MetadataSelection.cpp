#include "retriever/MetadataSelection.h"

#include <algorithm>
#include <new>

namespace TARN {

namespace {

// Orders records by type, and records against a type number.
struct TypeOrder {
    bool operator()(const MtdtAtom::Metadata* a, const MtdtAtom::Metadata* b) const {
        return a->type < b->type;
    }
    bool operator()(const MtdtAtom::Metadata* a, uint32_t type) const { return a->type < type; }
    bool operator()(uint32_t type, const MtdtAtom::Metadata* b) const { return type < b->type; }
};

}  // namespace

bool RecordIndex::Build(const KelList<MtdtAtom::Metadata>& records) {
    delete[] mRecords;
    mRecords = nullptr;
    mCount = 0;
    const uint32_t count = records.Count();
    if (count == 0) return true;
    mRecords = new (std::nothrow) MtdtAtom::Metadata*[count];
    if (mRecords == nullptr) return false;
    bool grouped = true;
    for (uint32_t i = 0; i < count; ++i) {
        mRecords[i] = records.Get(i);
        if (i > 0 && TypeOrder()(mRecords[i], mRecords[i - 1])) grouped = false;
    }
    // Writers usually store the records type by type already: then there is nothing to sort.
    if (!grouped) std::stable_sort(mRecords, mRecords + count, TypeOrder());
    mCount = count;
    return true;
}

RecordIndex::Span RecordIndex::OfType(uint32_t type) const {
    // Both ends by binary search, so that asking for one record of a long run costs no walk.
    const auto range = std::equal_range(mRecords, mRecords + mCount, type, TypeOrder());
    return Span{range.first, static_cast<uint32_t>(range.second - range.first)};
}

const RecordIndex* RecordIndexes::Of(const MtdtAtom* mtdt, uint32_t slot, uint32_t slotCount) {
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
