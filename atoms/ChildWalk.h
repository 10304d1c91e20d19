// The one walk over a container's children. Every container (and the top level) hands it its
// rules and a handler that parses a child, or asks for it to be skipped.
#pragma once

#include <cstdint>
#include <new>

#include "atoms/BytesLeft.h"
#include "atoms/FormatConstants.h"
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

// What a handler made of a child.
class ChildOutcome {
  public:
    // The child was parsed with `result`: kResultOk goes on to the next child, any other code
    // ends the walk and is returned unchanged.
    static ChildOutcome Parsed(int result) { return ChildOutcome(Action::kParsed, result); }
    // The child is not taken: the walk skips its payload.
    static ChildOutcome Skip() { return ChildOutcome(Action::kSkip, kResultOk); }
    // The child was taken and nothing after it is wanted: the walk ends successfully.
    static ChildOutcome EndWalk() { return ChildOutcome(Action::kEndWalk, kResultOk); }

    bool IsSkip() const { return action == Action::kSkip; }
    bool EndsWalk() const { return action == Action::kEndWalk || result != kResultOk; }
    int Result() const { return result; }

  private:
    enum class Action { kParsed, kSkip, kEndWalk };
    ChildOutcome(Action whatNext, int outcome) : action(whatNext), result(outcome) {}

    Action action;
    int result;
};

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
    header->headerSize = kAtomHeaderSize;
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

// Walks `size` bytes of children, handing each to `handle(const ChildAtom&)`, which returns a
// ChildOutcome.
template <typename Handler>
int WalkChildren(TarnFile* file, int64_t size, const ChildWalkRules& rules, Handler&& handle) {
    BytesLeft left(size);
    while (!left.IsEmpty()) {
        ChildHeader header;
        if (!ReadChildHeader(file, rules.largeSizes, left.Count(), &header)) {
            return rules.headerError;
        }
        uint64_t payload = header.whole - header.headerSize;
        const int64_t whole = static_cast<int64_t>(header.whole);
        if (rules.fit == FitCheck::kBeforeChild && !left.Holds(whole)) return kResultOk;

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

        const ChildOutcome outcome = handle(static_cast<const ChildAtom&>(child));
        if (outcome.IsSkip()) {
            if (!file->Seek(static_cast<int64_t>(payload))) return rules.skipError;
        } else if (outcome.EndsWalk()) {
            return outcome.Result();
        }

        if (!left.Holds(whole)) break;
        left.Take(whole);
    }
    return kResultOk;
}

}  // namespace TARN

namespace TARN {

// The strict walk, for atoms read outside the parse (and for QuickTime's "wave"): every child
// of a container of `size` bytes must lie inside it. The visitor gets the type and payload
// size with the file at the payload, may read any part of it, and returns false to fail the
// walk; the next child is read at the end of this one. Bytes too few for a header after the
// last child are left where they are.
template <typename Visit>
bool WalkInside(TarnFile* file, uint64_t size, Visit&& visit) {
    while (size >= kAtomHeaderSize) {
        uint32_t payload = 0;
        char type[5];
        if (!file->GetAtomSizeAndName(&payload, type)) return false;
        const uint64_t whole = static_cast<uint64_t>(payload) + kAtomHeaderSize;
        if (whole > size) return false;
        const int64_t start = file->Tell();
        if (start < 0 || !visit(static_cast<const char*>(type), payload)) return false;
        // A relative seek: within the read-ahead it moves no descriptor, so a walk over many
        // small children makes no system call per child.
        const int64_t reached = file->Tell();
        if (reached < 0 || !file->Seek(start + payload - reached)) return false;
        size -= whole;
    }
    return true;
}

// Creates a `T`, stores it in `slot` before parsing (so a failed parse leaves it owned by the
// parent), and parses `size` payload bytes into it. `allocationError` reports a failed new.
template <typename T>
int ParseNewChild(T*& slot, TarnFile* file, uint32_t size, int allocationError) {
    slot = new (std::nothrow) T();
    if (slot == nullptr) return allocationError;
    return slot->Parse(file, size);
}

namespace child_walk_detail {

// A vendor atom is known by its extended type, any other atom by its four characters.
template <typename T>
auto IsOfKind(const ChildAtom& child, int) -> decltype(T::IsThisType(child.uuid)) {
    return child.uuid != nullptr && T::IsThisType(child.uuid);
}
template <typename T>
bool IsOfKind(const ChildAtom& child, long) {
    return T::IsThisAtom(child.type);
}

template <typename T, typename Parse>
bool TakeIfFirst(T*& slot, const ChildAtom& child, Parse& parse, ChildOutcome* outcome) {
    if (slot != nullptr || !IsOfKind<T>(child, 0)) return false;
    *outcome = ChildOutcome::Parsed(parse(slot));
    return true;
}

}  // namespace child_walk_detail

// Parses `child` with `parse(slot)` into the one of `slots` whose kind it is, when that slot is
// still empty: the first child of each kind is taken; later ones, and children of no listed
// kind, are skipped.
template <typename Parse, typename... T>
ChildOutcome TakeFirstOfKindWith(const ChildAtom& child, Parse&& parse, T*&... slots) {
    ChildOutcome outcome = ChildOutcome::Skip();
    static_cast<void>((child_walk_detail::TakeIfFirst(slots, child, parse, &outcome) || ...));
    return outcome;
}

// TakeFirstOfKindWith a new child parsed by ParseNewChild.
template <typename... T>
ChildOutcome TakeFirstOfKind(TarnFile* file, const ChildAtom& child, int allocationError,
                             T*&... slots) {
    const auto parse = [&](auto*& slot) {
        return ParseNewChild(slot, file, child.size, allocationError);
    };
    return TakeFirstOfKindWith(child, parse, slots...);
}

}  // namespace TARN
