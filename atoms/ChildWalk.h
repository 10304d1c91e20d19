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
};

struct ChildAtom {
    const char* type;           // four characters, NUL-terminated
    const unsigned char* uuid;  // the 16-byte extended type of a "uuid" child, else null
    uint32_t size;              // payload to hand to Parse: after the extended type, if any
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

    bool IsSkip() const { return action_ == Action::kSkip; }
    bool EndsWalk() const { return action_ == Action::kEndWalk || result_ != kResultOk; }
    int Result() const { return result_; }

  private:
    enum class Action { kParsed, kSkip, kEndWalk };
    ChildOutcome(Action action, int result) : action_(action), result_(result) {}

    Action action_;
    int result_;
};

// Walks `size` bytes of children, handing each to `handle(const ChildAtom&)`, which returns a
// ChildOutcome.
template <typename Handler>
int WalkChildren(TarnFile* file, int64_t size, const ChildWalkRules& rules, Handler&& handle) {
    BytesLeft left(size);
    while (!left.IsEmpty()) {
        uint32_t payload = 0;
        char type[5];
        if (!file->GetAtomSizeAndName(&payload, type)) return rules.headerError;
        const int64_t whole = static_cast<int64_t>(payload) + kAtomHeaderSize;
        if (rules.fit == FitCheck::kBeforeChild && !left.Holds(whole)) return kResultOk;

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

        const ChildOutcome outcome = handle(static_cast<const ChildAtom&>(child));
        if (outcome.IsSkip()) {
            if (!file->SkipAtom(child.size)) return rules.skipError;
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

template <typename T>
bool TakeIfFirst(T*& slot, TarnFile* file, const ChildAtom& child, int allocationError,
                 ChildOutcome* outcome) {
    if (slot != nullptr || !IsOfKind<T>(child, 0)) return false;
    *outcome = ChildOutcome::Parsed(ParseNewChild(slot, file, child.size, allocationError));
    return true;
}

}  // namespace child_walk_detail

// Parses `child` into the first of `slots` whose kind it is, when that slot is still empty: the
// first child of each kind is taken and later ones are skipped, as is a child of no listed kind.
template <typename... T>
ChildOutcome TakeFirstOfKind(TarnFile* file, const ChildAtom& child, int allocationError,
                             T*&... slots) {
    ChildOutcome outcome = ChildOutcome::Skip();
    static_cast<void>(
        (child_walk_detail::TakeIfFirst(slots, file, child, allocationError, &outcome) || ...));
    return outcome;
}

}  // namespace TARN
