// Atom trees for reading and editing a movie atom (or a moof, an mfra, a sample description):
// the bytes are held once, and each atom is a small entry of a flat index into them, so a tree
// costs a small multiple of its bytes however small its atoms are. Containers are split into
// children; every other atom is its payload bytes as they were. Edits (atoms removed, payloads
// replaced, atoms appended to a container) are kept beside the tree, which stays as read, and
// the edited tree is written out with its sizes worked out again.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/common/ByteSink.h"

namespace tarnmake {

// Bytes that belong to someone else: a payload inside a tree, or a vector.
struct ByteView {
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    ByteView() = default;
    ByteView(const uint8_t* data, size_t size) : bytes(data), length(size) {}
    ByteView(const std::vector<uint8_t>& v) : bytes(v.data()), length(v.size()) {}  // NOLINT
    const uint8_t* data() const { return bytes; }
    size_t size() const { return length; }
};

// Big-endian numbers in a payload; reads past the end give 0.
uint64_t ReadBE(ByteView bytes, size_t offset, size_t width);
void WriteBE(std::vector<uint8_t>* bytes, size_t offset, size_t width, uint64_t value);

class BoxTree;

// One atom of a tree; a null one (no such atom) converts to false.
class BoxRef {
  public:
    BoxRef() = default;
    BoxRef(const BoxTree* tree, uint32_t index) : mTree(tree), mIndex(index) {}
    explicit operator bool() const;
    uint32_t index() const { return mIndex; }

    std::string type() const;
    bool Is(const char* fourcc) const;
    bool isUuid() const;
    const uint8_t* extendedType() const;  // 16 bytes, for "uuid"
    bool isContainer() const;
    bool largeSize() const;    // the 64-bit size form
    uint64_t size() const;     // the whole atom as read
    ByteView payload() const;  // after the header (and the extended type); empty for containers

    BoxRef FirstChild() const;
    BoxRef Next() const;
    // The first child of that type, or a null atom.
    BoxRef Child(const char* fourcc) const;

    // Range over the children: `for (BoxRef child : box.Children())`.
    class Children Children() const;

    static constexpr uint32_t kNone = UINT32_MAX;

  private:
    const BoxTree* mTree = nullptr;
    uint32_t mIndex = kNone;
};

class Children {
  public:
    class Iterator {
      public:
        explicit Iterator(BoxRef at) : mAt(at) {}
        BoxRef operator*() const { return mAt; }
        Iterator& operator++() {
            mAt = mAt.Next();
            return *this;
        }
        bool operator!=(const Iterator& other) const { return mAt.index() != other.mAt.index(); }

      private:
        BoxRef mAt;
    };
    explicit Children(BoxRef first) : mFirst(first) {}
    Iterator begin() const { return Iterator(mFirst); }
    Iterator end() const { return Iterator(BoxRef(nullptr, BoxRef::kNone)); }

  private:
    BoxRef mFirst;
};

inline Children BoxRef::Children() const { return tarnmake::Children(FirstChild()); }

class BoxTree {
  public:
    BoxTree() = default;
    BoxTree(const BoxTree&) = delete;
    BoxTree& operator=(const BoxTree&) = delete;

    // Takes `bytes` and splits them into atoms; containers among them (moov, trak, mdia, minf,
    // stbl, edts, dinf, mvex, moof, traf, mfra) are split further. An atom of size 0 runs to
    // the end of its parent. False with a reason when an atom's size does not fit its parent,
    // or the bytes pass 4 GiB.
    bool Parse(std::vector<uint8_t> bytes, std::string* error);
    bool Parse(ByteView bytes, std::string* error) {
        return Parse(std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.size()), error);
    }

    // Drops the bytes and the index.
    void Clear() {
        std::vector<uint8_t>().swap(mBytes);
        std::vector<Node>().swap(mNodes);
    }

    // The first top-level atom; the others follow it as its siblings.
    BoxRef First() const { return BoxRef(this, mNodes.empty() ? BoxRef::kNone : 0); }
    size_t AtomCount() const { return mNodes.size(); }
    const std::vector<uint8_t>& Bytes() const { return mBytes; }

  private:
    friend class BoxRef;
    friend class BoxEdit;
    struct Node {
        uint32_t offset = 0;  // of the header in mBytes
        uint32_t size = 0;    // the whole atom
        uint32_t firstChild = BoxRef::kNone;
        uint32_t nextSibling = BoxRef::kNone;
        std::array<char, 4> type{};
        uint8_t header = 8;  // bytes before the payload: 8 or 16, and 16 more for "uuid"
        uint8_t flags = 0;
    };
    static constexpr uint8_t kContainer = 1;
    static constexpr uint8_t kLargeSize = 2;
    static constexpr uint8_t kUuid = 4;

    // The header of the atom at `at`, which must end by `end`: its node, not yet linked.
    bool ReadHeader(uint64_t at, uint64_t end, Node* node, std::string* error) const;
    // Counts the atoms (`count`) or indexes them into mNodes; the first atom's index.
    bool Split(uint64_t from, uint64_t end, int depth, bool count, uint64_t* atoms, uint32_t* first,
               std::string* error);

    std::vector<uint8_t> mBytes;
    std::vector<Node> mNodes;
};

// Edits of a tree, written out with the sizes they give.
class BoxEdit {
  public:
    // `keepSizeForms`: atoms read in the 64-bit size form keep it (an atom written back in
    // place of the one read must keep its size); otherwise every size is written in 32 bits
    // (the edited atom must stay under 4 GiB).
    BoxEdit(const BoxTree& tree, bool keepSizeForms)
        : mKeepSizeForms(keepSizeForms), mRemoved(tree.AtomCount(), false) {}

    void Remove(BoxRef box) { mRemoved[box.index()] = true; }
    // A new type and payload for an atom that is not a container.
    void Replace(BoxRef box, const std::string& type, std::vector<uint8_t> payload);
    // A whole atom (header included) added after the container's children.
    void Append(BoxRef container, std::vector<uint8_t> atom);

    // The size of the atom as edited.
    uint64_t SizeOf(BoxRef box) const;
    // Writes the atom as edited; false with the sink's message.
    bool WriteTo(BoxRef box, tarntools::ByteSink* out, std::string* error) const;
    // The same into a vector.
    void AppendTo(BoxRef box, std::vector<uint8_t>* out) const;

  private:
    struct Replacement {
        std::string type;
        std::vector<uint8_t> payload;
    };
    class Output;
    bool Write(BoxRef box, Output* out) const;

    const bool mKeepSizeForms;
    std::vector<bool> mRemoved;
    std::unordered_map<uint32_t, Replacement> mReplaced;
    std::unordered_map<uint32_t, std::vector<std::vector<uint8_t>>> mAppended;
};

}  // namespace tarnmake
