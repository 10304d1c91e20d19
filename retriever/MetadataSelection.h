// Selecting metadata records by type and rank, and filling a caller's list from them.
#pragma once

#include "atoms/TarnAtoms.h"
#include "base/TarnTypes.h"

namespace TARN {

// The record of rank `itemIndex` (from 0, in file order) among the records of `type`, or null.
inline MtdtAtom::Metadata* NthRecord(MtdtAtom* mtdt, int type, int itemIndex) {
    if (mtdt == nullptr || mtdt->metadataList == nullptr || itemIndex < 0) return nullptr;
    KelList<MtdtAtom::Metadata>* records = mtdt->metadataList;
    int rank = 0;
    for (unsigned i = 0; i < records->Count(); ++i) {
        MtdtAtom::Metadata* record = records->Get(i);
        if (record->type != static_cast<uint32_t>(type)) continue;
        if (rank++ == itemIndex) return record;
    }
    return nullptr;
}

// Clears `list` and appends one element per record of `type`, filled by `fill(record,
// element)`, which returns false to fail the query (the element stays). A missing MTDT
// leaves the list untouched. 1 when the list ends with at least one element.
template <typename T, typename Fill>
int FillFromRecords(MtdtAtom* mtdt, int type, KelList<T>* list, Fill fill) {
    if (mtdt == nullptr || mtdt->metadataList == nullptr) return 0;
    list->Clear();
    KelList<MtdtAtom::Metadata>* records = mtdt->metadataList;
    for (unsigned i = 0; i < records->Count(); ++i) {
        const MtdtAtom::Metadata* record = records->Get(i);
        if (record->type != static_cast<uint32_t>(type)) continue;
        if (!list->AddNew()) return 0;
        if (!fill(*record, list->Last())) return 0;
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
        fill(*definitions->Get(i), list->Last());
    }
    return list->Count() > 0 ? 1 : 0;
}

}  // namespace TARN
