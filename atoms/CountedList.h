// The one walk over a counted list: a number of items packed one after another in a bounded run
// of bytes (MTDF definitions, MTDT records, MDST entries, chapter sets and their points, artwork
// references). It is to these lists what ChildWalk.h is to containers.
#pragma once

#include <cstdint>

#include "atoms/BytesLeft.h"
#include "atoms/ResultCodes.h"
#include "base/TarnFile.h"

namespace TARN {

// What the bytes after the last item mean.
enum class Leftover {
    kRefused,  // the items must fill the run exactly
    kSkipped,  // padding: skipped, and only a failed skip is refused
};

struct CountedListRules {
    int error;           // an item that cannot start or fit, a failed allocation, a bad leftover
    uint32_t itemStart;  // the fewest bytes left that let an item start; a fixed item's size
    Leftover leftover;
};

// The bytes one item may use. A fixed-size item uses the list's `itemStart` bytes; an item that
// carries its own size claims it, before reading past its head, with Claim.
class ItemBytes {
  public:
    ItemBytes(const BytesLeft& ofList, uint32_t itemSize) : list(ofList), size(itemSize) {}

    // The bytes the item takes from the list.
    int64_t Size() const { return size; }
    // Takes `claimed` bytes for the item; false when they do not fit in what is left of the list.
    bool Claim(int64_t claimed) {
        if (!list.Holds(claimed)) return false;
        size = claimed;
        return true;
    }

  private:
    const BytesLeft& list;
    int64_t size;
};

// Reads `count` items from `size` bytes, handing each to `readItem(ItemBytes&)`, which returns a
// result code. The first code other than kResultOk ends the walk and is returned unchanged.
template <typename ReadItem>
int WalkCounted(TarnFile* file, uint32_t count, uint32_t size, const CountedListRules& rules,
                ReadItem&& readItem) {
    BytesLeft left(size);
    for (uint32_t i = 0; i < count; ++i) {
        if (!left.Holds(rules.itemStart)) return rules.error;
        ItemBytes bytes(left, rules.itemStart);
        const int result = readItem(bytes);
        if (result != kResultOk) return result;
        left.Take(bytes.Size());
    }
    if (left.IsEmpty()) return kResultOk;
    const uint32_t leftover = static_cast<uint32_t>(left.Count());
    if (rules.leftover == Leftover::kSkipped && file->SkipAtom(leftover)) return kResultOk;
    return rules.error;
}

// WalkCounted into `items`, a list with AddNew and Last whose items have
// `int Parse(TarnFile*, ItemBytes&)`.
template <typename List>
int WalkCountedList(TarnFile* file, List* items, uint32_t count, uint32_t size,
                    const CountedListRules& rules) {
    return WalkCounted(file, count, size, rules, [&](ItemBytes& bytes) {
        if (!items->AddNew()) return rules.error;
        return items->Last()->Parse(file, bytes);
    });
}

}  // namespace TARN
