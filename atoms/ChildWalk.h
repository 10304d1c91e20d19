// The one walk over a container's children. Every container (and the top level) hands it its
// rules and a handler that parses a child, or asks for it to be skipped.
#pragma once

#include <climits>
#include <cstdint>
#include <new>

#include "atoms/StandardAtoms.h"
#include "base/TarnFile.h"

namespace TARN {

enum class FitCheck {
    kAfterChild,   // handle the child, then end the walk if it ran past the container
    kBeforeChild,  // end the walk, without touching the child, when it does not fit
};

struct ChildWalkRules {
    int headerError;   // a child header (or a "uuid" extended type) cannot be read
    int skipError;     // a skip fails; 0 ends the walk successfully instead
    FitCheck fit;
    bool readsUuid;    // read the extended type of "uuid" children before handling them
};

struct ChildAtom {
    const char* type;           // four characters, NUL-terminated
    const unsigned char* uuid;  // the 16-byte extended type of a "uuid" child, else null
    uint32_t size;              // payload to hand to Parse: after the extended type, if any
};

// Returned by a handler that does not take the child: the walk skips its payload.
constexpr int kSkipChild = INT_MIN;

// Walks `size` bytes of children. The handler returns 0, kSkipChild, or a result code that
// ends the walk and is returned unchanged.
template <typename Handler>
int WalkChildren(TarnFile* file, int64_t size, const ChildWalkRules& rules, Handler&& handle) {
    int64_t remaining = size;
    while (remaining > 0) {
        uint32_t payload = 0;
        char type[5];
        if (!file->GetAtomSizeAndName(&payload, type)) return rules.headerError;
        const int64_t whole = static_cast<int64_t>(payload) + 8;
        if (rules.fit == FitCheck::kBeforeChild && whole > remaining) return kResultOk;

        ChildAtom child{type, nullptr, payload};
        unsigned char uuid[16];
        if (rules.readsUuid && UuidAtom::IsThisAtom(type)) {
            // A "uuid" child too short for its own extended type is malformed.
            if (payload < sizeof(uuid) || !UuidAtom::GetType(file, payload, uuid)) {
                return rules.headerError;
            }
            child.uuid = uuid;
            child.size = payload - sizeof(uuid);
        }

        const int result = handle(static_cast<const ChildAtom&>(child));
        if (result == kSkipChild) {
            if (!file->SkipAtom(child.size)) return rules.skipError;
        } else if (result != kResultOk) {
            return result;
        }

        if (whole > remaining) break;
        remaining -= whole;
    }
    return kResultOk;
}

}  // namespace TARN

namespace TARN {

// Creates a `T`, stores it in `slot` before parsing (so a failed parse leaves it owned by the
// parent), and parses `size` payload bytes into it. `allocationError` reports a failed new.
template <typename T>
int ParseNewChild(T*& slot, TarnFile* file, uint32_t size, int allocationError) {
    slot = new (std::nothrow) T();
    if (slot == nullptr) return allocationError;
    return slot->Parse(file, size);
}

}  // namespace TARN
