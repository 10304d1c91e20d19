// Selecting metadata records by type and rank, and filling a caller's list from them.
//
// The ranked and listing queries go through a RecordIndex: the records of one MTDT atom
// grouped by type, in file order within a type, built the first time a query asks for that
// atom. A query then costs a binary search and the records it returns, so a host that lists
// every record of every type does work in proportion to the records, not to their square.
#pragma once

#include <cstdint>

#include "atoms/TarnAtoms.h"
#include "base/TarnTypes.h"

namespace TARN {

class RecordIndex {
  public:
    // A record with its type beside it, so that a search reads only the index.
    struct Entry {
        uint32_t type;
        MtdtAtom::Metadata* record;
    };
    // The records of one type, in file order.
    struct Span {
        const Entry* first;
        uint32_t count;
        MtdtAtom::Metadata* operator[](uint32_t rank) const { return first[rank].record; }
    };

    RecordIndex() : mEntries(nullptr), mCount(0), mLastType(0), mLast{nullptr, 0} {}
    ~RecordIndex() { delete[] mEntries; }
    RecordIndex(const RecordIndex&) = delete;
    RecordIndex& operator=(const RecordIndex&) = delete;

    // Indexes the records of `records`; false when out of memory.
    bool Build(const KelList<MtdtAtom::Metadata>& records);
    // The span of `type`; asking for the same type again, as a host listing its records by
    // rank does, costs no search.
    Span OfType(uint32_t type);

  private:
    Entry* mEntries;  // ordered by type, file order within a type
    uint32_t mCount;
    uint32_t mLastType;  // the type of the last answer, when mLast.first is set
    Span mLast;
};

// One RecordIndex per user-metadata index (0 the movie, N the N-th track), each built on
// first use and kept until Clear().
class RecordIndexes {
  public:
    RecordIndexes() : mSlots(nullptr), mSlotCount(0) {}
    ~RecordIndexes() { Clear(); }
    RecordIndexes(const RecordIndexes&) = delete;
    RecordIndexes& operator=(const RecordIndexes&) = delete;

    // The index of `mtdt`, which is the MTDT atom of user-metadata index `slot` of a tree with
    // `slotCount` of them; null when `mtdt` holds no list or memory ran out.
    RecordIndex* Of(const MtdtAtom* mtdt, uint32_t slot, uint32_t slotCount);
    // Forgets every index: the tree they point into is gone or about to go.
    void Clear();

  private:
    RecordIndex** mSlots;
    uint32_t mSlotCount;
};

// The record of rank `itemIndex` (from 0, in file order) among the records of `type`, or null.
inline MtdtAtom::Metadata* NthRecord(RecordIndex* records, int type, int itemIndex) {
    if (records == nullptr || itemIndex < 0) return nullptr;
    const RecordIndex::Span ofType = records->OfType(static_cast<uint32_t>(type));
    if (static_cast<uint32_t>(itemIndex) >= ofType.count) return nullptr;
    return ofType[static_cast<uint32_t>(itemIndex)];
}

// The first record of `type` by a walk from the first record, or null: for the types an
// atom carries once (track property, chapter index), asked for while a data source is set,
// where building an index would cost more than the walk.
inline MtdtAtom::Metadata* FirstRecord(const MtdtAtom* mtdt, uint32_t type) {
    if (mtdt == nullptr || mtdt->metadataList == nullptr) return nullptr;
    const KelList<MtdtAtom::Metadata>* records = mtdt->metadataList;
    for (unsigned i = 0; i < records->Count(); ++i) {
        MtdtAtom::Metadata* record = records->Get(i);
        if (record->type == type) return record;
    }
    return nullptr;
}

// Clears `list` and appends one element per record of `type`, filled by `fill(record,
// element)`, which returns false to fail the query (the element stays). No index (no MTDT)
// leaves the list untouched. 1 when the list ends with at least one element.
template <typename T, typename Fill>
int FillFromRecords(RecordIndex* records, int type, KelList<T>* list, Fill fill) {
    if (records == nullptr) return 0;
    list->Clear();
    const RecordIndex::Span ofType = records->OfType(static_cast<uint32_t>(type));
    for (uint32_t i = 0; i < ofType.count; ++i) {
        if (!list->AddNew()) return 0;
        if (!fill(*ofType[i], list->Last())) return 0;
    }
    return list->Count() > 0 ? 1 : 0;
}

// The same over every definition of an MTDF atom.
template <typename T, typename Fill>
int FillFromDefinitions(MtdfAtom* mtdf, KelList<T>* list, Fill fill) {
    if (mtdf == nullptr || mtdf->definitions == nullptr) return 0;
    list->Clear();
    KelList<MtdfAtom::Definition>* definitions = mtdf->definitions;
    for (unsigned i = 0; i < definitions->Count(); ++i) {
        if (!list->AddNew()) return 0;
        if (!fill(*definitions->Get(i), list->Last())) return 0;
    }
    return list->Count() > 0 ? 1 : 0;
}

}  // namespace TARN
