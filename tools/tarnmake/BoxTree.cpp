/*
 * Splits a buffer of nested atoms into a flat index of nodes, and writes a tree back out with
 * edits applied. Parse runs Split over the bytes twice, first to count and check, then to fill the
 * index, with ReadHeader checking each atom against the end of its parent. A BoxRef is a tree
 * pointer and a node index, so its methods read straight from the tree's bytes and stay meaningful
 * only until the next Parse or Clear. BoxEdit files its edits under the same indexes, and its size
 * and write walks must make the same choices in the same order, or a written size would not match
 * the bytes after it.
 */
#include "tools/tarnmake/BoxTree.h"

#include <algorithm>
#include <cstring>

namespace tarnmake {

namespace {

// Bounds the recursion of Split. Top-level atoms are at depth 0, so a container at depth 16 is
// refused even when it is empty, because its children would be at depth 17.
constexpr int kMaxDepth = 16;

bool IsContainer(const char* type) {
    static const char* const kContainers[] = {"moov", "trak", "mdia", "minf", "stbl", "edts",
                                              "dinf", "mvex", "moof", "traf", "mfra"};
    for (const char* name : kContainers) {
        if (std::memcmp(type, name, 4) == 0) return true;
    }
    return false;
}

uint64_t Big(const uint8_t* at, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | at[i];
    return value;
}

}  // namespace

// The width is compared with what is left after the offset, since adding the two could overflow. A
// result of 0 may therefore mean a stored 0 or a field that is not there.
uint64_t ReadBE(ByteView bytes, size_t offset, size_t width) {
    if (offset > bytes.size() || width > bytes.size() - offset) return 0;
    return Big(bytes.data() + offset, static_cast<int>(width));
}

// Fills from the last byte backwards and keeps only the low `width` bytes: 0x1234 in width 4 gives
// 00 00 12 34. There is no bounds check, so the vector must already reach offset + width.
void WriteBE(std::vector<uint8_t>* bytes, size_t offset, size_t width, uint64_t value) {
    for (size_t i = width; i-- > 0;) {
        (*bytes)[offset + i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

// ---------------------------------------------------------------------------------------------
// The tree

bool BoxTree::ReadHeader(uint64_t at, uint64_t end, Node* node, std::string* error) const {
    // Split calls this only while `at` is below `end`, so the subtraction cannot wrap.
    if (end - at < 8) {
        *error = "an atom header is cut short";
        return false;
    }
    const uint8_t* head = mBytes.data() + at;
    const std::string type(reinterpret_cast<const char*>(head + 4), 4);
    uint64_t size = Big(head, 4);
    uint64_t header = 8;
    uint8_t flags = 0;
    // A 32-bit size of 1 means that the real size follows the type as 8 bytes, which makes the
    // header 16 bytes long.
    if (size == 1) {
        if (end - at < 16) {
            *error = "the 64-bit size of '" + type + "' is cut short";
            return false;
        }
        size = Big(head + 8, 8);
        header = 16;
        flags |= kLargeSize;
    } else if (size == 0) {
        size = end - at;
    }
    // Refusing a size below the header also guarantees that Split moves on by at least 8 bytes per
    // atom, so its loop ends.
    if (size < header || size > end - at) {
        *error = "atom '" + type + "' claims " + std::to_string(size) + " bytes where " +
                 std::to_string(end - at) + " are left";
        return false;
    }
    if (type == "uuid") {
        if (size < header + 16) {
            *error = "a uuid atom is shorter than its extended type";
            return false;
        }
        // The extended type counts as header, so the payload begins after it; the longest header
        // is 16 + 16 = 32 bytes.
        header += 16;
        flags |= kUuid;
    }
    if (IsContainer(type.c_str())) flags |= kContainer;
    // The tree holds at most 4 GiB (Parse), so the offset and size fit in 32 bits.
    node->offset = static_cast<uint32_t>(at);
    node->size = static_cast<uint32_t>(size);
    std::memcpy(node->type.data(), head + 4, 4);
    node->header = static_cast<uint8_t>(header);
    node->flags = flags;
    return true;
}

// While counting, nodes are left alone and `first` stays kNone; while indexing, `atoms` is not
// touched and may be null. A parent is stored before its children, which puts the first top-level
// atom at index 0, where First() looks for it.
bool BoxTree::Split(uint64_t from, uint64_t end, int depth, bool count, uint64_t* atoms,
                    uint32_t* first, std::string* error) {
    if (depth > kMaxDepth) {
        *error = "atoms nested too deep";
        return false;
    }
    *first = BoxRef::kNone;
    uint32_t previous = BoxRef::kNone;
    for (uint64_t at = from; at < end;) {
        Node node;
        if (!ReadHeader(at, end, &node, error)) return false;
        uint32_t index = BoxRef::kNone;
        if (count) {
            ++*atoms;
        } else {
            index = static_cast<uint32_t>(mNodes.size());
            mNodes.push_back(node);
            (previous == BoxRef::kNone ? *first : mNodes[previous].nextSibling) = index;
            previous = index;
        }
        if (node.flags & kContainer) {
            uint32_t children = BoxRef::kNone;
            // The children must end where this atom ends, so none can reach into the atom's next
            // sibling.
            if (!Split(at + node.header, at + node.size, depth + 1, count, atoms, &children,
                       error)) {
                return false;
            }
            // Linked through the index, since `node` is only a local copy of what was stored. An
            // empty container gets kNone here.
            if (!count) mNodes[index].firstChild = children;
        }
        at += node.size;
    }
    return true;
}

bool BoxTree::Parse(std::vector<uint8_t> bytes, std::string* error) {
    mNodes.clear();
    mBytes = std::move(bytes);
    if (mBytes.size() > UINT32_MAX) {
        *error = "atoms of more than 4 GiB";
        return false;
    }
    // Counted first, so the index takes exactly what it needs.
    uint64_t atoms = 0;
    uint32_t first = BoxRef::kNone;
    // Both passes make the same checks on the same bytes, so a malformed atom is found here,
    // before any node is stored, and a failed Parse leaves the index empty.
    if (!Split(0, mBytes.size(), 0, true, &atoms, &first, error)) return false;
    mNodes.reserve(static_cast<size_t>(atoms));
    return Split(0, mBytes.size(), 0, false, nullptr, &first, error);
}

// ---------------------------------------------------------------------------------------------
// One atom

BoxRef::operator bool() const { return mTree != nullptr && mIndex != kNone; }

// Like the other accessors below, this looks up the node without a check, so a null atom must be
// ruled out first.
std::string BoxRef::type() const {
    const auto& t = mTree->mNodes[mIndex].type;
    return std::string(t.data(), 4);
}

bool BoxRef::Is(const char* fourcc) const {
    return std::memcmp(mTree->mNodes[mIndex].type.data(), fourcc, 4) == 0;
}

bool BoxRef::isUuid() const { return (mTree->mNodes[mIndex].flags & BoxTree::kUuid) != 0; }

bool BoxRef::isContainer() const {
    return (mTree->mNodes[mIndex].flags & BoxTree::kContainer) != 0;
}

bool BoxRef::largeSize() const { return (mTree->mNodes[mIndex].flags & BoxTree::kLargeSize) != 0; }

// For a uuid atom the header length includes the extended type, which is its last 16 bytes: with a
// header of 24, it starts 8 bytes into the atom. For other types the result is meaningless.
const uint8_t* BoxRef::extendedType() const {
    const BoxTree::Node& node = mTree->mNodes[mIndex];
    return mTree->mBytes.data() + node.offset + node.header - 16;
}

uint64_t BoxRef::size() const { return mTree->mNodes[mIndex].size; }

// The view points into the tree's own bytes, so it must not be used after they are replaced or
// dropped.
ByteView BoxRef::payload() const {
    const BoxTree::Node& node = mTree->mNodes[mIndex];
    if (node.flags & BoxTree::kContainer) return {};
    return {mTree->mBytes.data() + node.offset + node.header, node.size - node.header};
}

// With no child the result carries kNone, which is what the end iterator of Children compares
// against.
BoxRef BoxRef::FirstChild() const { return BoxRef(mTree, mTree->mNodes[mIndex].firstChild); }

BoxRef BoxRef::Next() const { return BoxRef(mTree, mTree->mNodes[mIndex].nextSibling); }

BoxRef BoxRef::Child(const char* fourcc) const {
    for (BoxRef child : Children()) {
        if (child.Is(fourcc)) return child;
    }
    return BoxRef(mTree, kNone);
}

// ---------------------------------------------------------------------------------------------
// Edits

// Gathers small writes (headers, small payloads) and passes large ones straight on.
class BoxEdit::Output {
  public:
    Output(tarntools::ByteSink* sink, std::vector<uint8_t>* bytes) : mSink(sink), mBytes(bytes) {}
    bool Put(const uint8_t* data, size_t size) {
        if (mSink == nullptr) {
            mBytes->insert(mBytes->end(), data, data + size);
            return true;
        }
        // Flushing first keeps the bytes in order: with 65,000 bytes waiting, another 1,000 would
        // pass 65,536, so the 65,000 go out before them. It also means the buffer is empty
        // whenever PutLarge writes past it.
        if (mBuffer.size() + size > kBuffer && !Flush()) return false;
        if (size >= kBuffer) return PutLarge(data, size);
        mBuffer.insert(mBuffer.end(), data, data + size);
        return true;
    }
    bool Flush() {
        if (mSink == nullptr || mBuffer.empty()) return true;
        const bool ok = mSink->Write(mBuffer.data(), mBuffer.size(), &mError);
        mBuffer.clear();
        return ok;
    }
    const std::string& Error() const { return mError; }

  private:
    static constexpr size_t kBuffer = 1 << 16;

    // Whole blocks of zeros stay holes, as they were in a sparse input.
    bool PutLarge(const uint8_t* data, size_t size) {
        static const uint8_t kZeros[kBuffer] = {};
        // A tail shorter than a block never counts as zeros, so it is written as data.
        auto zeroBlock = [&](size_t at) {
            return size - at >= kBuffer && std::memcmp(data + at, kZeros, kBuffer) == 0;
        };
        for (size_t at = 0; at < size;) {
            const bool zero = zeroBlock(at);
            size_t run = std::min(kBuffer, size - at);
            // Neighbouring blocks of the same kind are joined into one call. For 200,000 zero
            // bytes, three blocks become one hole of 196,608 and the last 3,392 are written.
            while (at + run < size && zeroBlock(at + run) == zero) {
                run += std::min(kBuffer, size - at - run);
            }
            const bool ok =
                zero ? mSink->WriteHole(run, &mError) : mSink->Write(data + at, run, &mError);
            if (!ok) return false;
            at += run;
        }
        return true;
    }

    tarntools::ByteSink* mSink;
    std::vector<uint8_t>* mBytes;
    std::vector<uint8_t> mBuffer;
    std::string mError;
};

// A second replacement of the same atom overrides the first.
void BoxEdit::Replace(BoxRef box, const std::string& type, std::vector<uint8_t> payload) {
    mReplaced[box.index()] = {type, std::move(payload)};
}

void BoxEdit::Append(BoxRef container, std::vector<uint8_t> atom) {
    mAppended[container.index()].push_back(std::move(atom));
}

// Removal wins over replacement, and a replacement stands in for the children and appended atoms
// as well. Appended atoms count only under a container that is not replaced.
uint64_t BoxEdit::SizeOf(BoxRef box) const {
    if (mRemoved[box.index()]) return 0;
    const uint64_t header =
        (mKeepSizeForms && box.largeSize() ? 16u : 8u) + (box.isUuid() ? 16u : 0u);
    const auto replaced = mReplaced.find(box.index());
    if (replaced != mReplaced.end()) return header + replaced->second.payload.size();
    if (!box.isContainer()) return header + box.payload().size();
    uint64_t size = header;
    for (BoxRef child : box.Children()) size += SizeOf(child);
    const auto appended = mAppended.find(box.index());
    if (appended != mAppended.end()) {
        for (const std::vector<uint8_t>& atom : appended->second) size += atom.size();
    }
    return size;
}

bool BoxEdit::Write(BoxRef box, Output* out) const {
    if (mRemoved[box.index()]) return true;
    const uint64_t size = SizeOf(box);
    const auto replaced = mReplaced.find(box.index());
    const std::string type = replaced != mReplaced.end() ? replaced->second.type : box.type();
    // Room for the longest header: 16 bytes in the 64-bit form and 16 of extended type.
    uint8_t header[32];
    size_t length = 8;
    if (mKeepSizeForms && box.largeSize()) {
        std::vector<uint8_t> field(16);
        // The 1 announces the 64-bit size at byte 8; bytes 4 to 7 are filled with the type below,
        // for both forms.
        WriteBE(&field, 0, 4, 1);
        WriteBE(&field, 8, 8, size);
        std::memcpy(header, field.data(), 16);
        length = 16;
    } else {
        std::vector<uint8_t> field(4);
        WriteBE(&field, 0, 4, size);
        std::memcpy(header, field.data(), 4);
    }
    std::memcpy(header + 4, type.data(), 4);
    // This goes by the atom as read, so a replaced uuid atom keeps its extended type in front of
    // the new payload.
    if (box.isUuid()) {
        std::memcpy(header + length, box.extendedType(), 16);
        length += 16;
    }
    if (!out->Put(header, length)) return false;
    if (replaced != mReplaced.end()) {
        return out->Put(replaced->second.payload.data(), replaced->second.payload.size());
    }
    if (!box.isContainer()) return out->Put(box.payload().data(), box.payload().size());
    for (BoxRef child : box.Children()) {
        if (!Write(child, out)) return false;
    }
    const auto appended = mAppended.find(box.index());
    if (appended != mAppended.end()) {
        for (const std::vector<uint8_t>& atom : appended->second) {
            if (!out->Put(atom.data(), atom.size())) return false;
        }
    }
    return true;
}

bool BoxEdit::WriteTo(BoxRef box, tarntools::ByteSink* sink, std::string* error) const {
    Output out(sink, nullptr);
    // Without the last Flush, small writes still in the buffer would never reach the sink.
    if (Write(box, &out) && out.Flush()) return true;
    *error = out.Error();
    return false;
}

void BoxEdit::AppendTo(BoxRef box, std::vector<uint8_t>* bytes) const {
    Output out(nullptr, bytes);
    // The result can be ignored because Put does not fail when it gathers into a vector.
    Write(box, &out);
}

}  // namespace tarnmake
