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
    int headerError;  // a child header (or a "uuid" extended type) cannot be read
    int skipError;    // a skip fails; 0 ends the walk successfully instead
    FitCheck fit;
    bool readsUuid;  // read the extended type of "uuid" children before handling them
    // Take the 64-bit size (size field 1) and the size 0 of the last atom (to the end of the
    // data source). Such a child can only be skipped: its handler sees `large` set.
    bool largeSizes = false;
};

struct ChildAtom {
    const char* type;           // four characters, NUL-terminated
    const unsigned char* uuid;  // the 16-byte extended type of a "uuid" child, else null
    uint32_t size;              // payload to hand to Parse: after the extended type, if any
    bool large;                 // written with a 64-bit size or as running to the end
};

// Returned by a handler that does not take the child: the walk skips its payload.
constexpr int kSkipChild = INT_MIN;

// A child header: the whole size of the child, its header size and its type.
struct ChildHeader {
    uint64_t whole;
    uint32_t headerSize;
    bool large;  // size field 1 or 0
    char type[5];
};

// Reads a child header. With `largeSizes`, the size field 1 takes the 64-bit size that follows
// the type (at least the 16 header bytes, and within the `remaining` bytes), and the size
// field 0 stands for the `remaining` bytes; otherwise both fail, like every size below 8.
inline bool ReadChildHeader(TarnFile* file, bool largeSizes, int64_t remaining,
                            ChildHeader* header) {
    uint32_t sizeField = 0;
    if (!file->ReadValue(&sizeField, 4)) return false;
    header->headerSize = 8;
    header->whole = sizeField;
    header->large = sizeField < 8;
    if (header->large && (!largeSizes || sizeField > 1)) return false;
    if (!file->ReadString(header->type, 4)) return false;
    if (sizeField == 0) {
        if (remaining < 8) return false;
        header->whole = static_cast<uint64_t>(remaining);
    } else if (sizeField == 1) {
        header->headerSize = 16;
        if (!file->ReadValue(&header->whole, 8)) return false;
        if (header->whole < 16 || header->whole > static_cast<uint64_t>(remaining)) return false;
    }
    return true;
}

// Walks `size` bytes of children. The handler returns 0, kSkipChild, or a result code that
// ends the walk and is returned unchanged.
template <typename Handler>
int WalkChildren(TarnFile* file, int64_t size, const ChildWalkRules& rules, Handler&& handle) {
    int64_t remaining = size;
    while (remaining > 0) {
        ChildHeader header;
        if (!ReadChildHeader(file, rules.largeSizes, remaining, &header)) return rules.headerError;
        uint64_t payload = header.whole - header.headerSize;
        const int64_t whole = static_cast<int64_t>(header.whole);
        if (rules.fit == FitCheck::kBeforeChild && whole > remaining) return kResultOk;

        ChildAtom child{header.type, nullptr, static_cast<uint32_t>(payload), header.large};
        unsigned char uuid[16];
        if (rules.readsUuid && UuidAtom::IsThisAtom(header.type)) {
            // A "uuid" child too short for its own extended type is malformed.
            if (payload < sizeof(uuid) || !UuidAtom::GetType(file, child.size, uuid)) {
                return rules.headerError;
            }
            child.uuid = uuid;
            payload -= sizeof(uuid);
            child.size = static_cast<uint32_t>(payload);
        }

        const int result = handle(static_cast<const ChildAtom&>(child));
        if (result == kSkipChild) {
            if (!file->Seek(static_cast<int64_t>(payload))) return rules.skipError;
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
