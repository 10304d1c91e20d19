/*
 * Reads atoms into a tree of Box values and writes such a tree out again. Parse copies the payload
 * of plain atoms and calls itself for the contents of containers; WriteBox mirrors it, asking
 * Box::Size for the total of a subtree before it writes the header. Sizes are computed from the
 * tree when writing, so an edit to a payload or to the children needs no stored size to be
 * corrected.
 */
#include "tools/tarnmake/BoxTree.h"

#include <cstring>

namespace tarnmake {

namespace {

constexpr int kMaxDepth = 16;

bool IsContainer(const std::string& type) {
    static const char* const kContainers[] = {"moov", "trak", "mdia", "minf", "stbl", "edts",
                                              "dinf", "mvex", "moof", "traf", "mfra"};
    for (const char* name : kContainers) {
        if (type == name) return true;
    }
    return false;
}

bool Parse(const uint8_t* data, uint64_t size, std::vector<Box>* boxes, std::string* error,
           int depth) {
    // Bounds the recursion, whose depth comes from the input: the top level is depth 0, so
    // contents nested 16 levels below it are still read and the next level is refused.
    if (depth > kMaxDepth) {
        *error = "atoms nested too deep";
        return false;
    }
    uint64_t at = 0;
    while (at < size) {
        if (size - at < 8) {
            *error = "an atom header is cut short";
            return false;
        }
        const uint8_t* head = data + at;
        uint64_t boxSize = (uint64_t{head[0]} << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
        Box box;
        box.type.assign(reinterpret_cast<const char*>(head + 4), 4);
        uint64_t header = 8;
        if (boxSize == 1) {
            if (size - at < 16) {
                *error = "the 64-bit size of '" + box.type + "' is cut short";
                return false;
            }
            boxSize = 0;
            for (int i = 8; i < 16; ++i) boxSize = boxSize << 8 | head[i];
            box.largeSize = true;
            header = 16;
        } else if (boxSize == 0) {
            // A size of 0 means the atom runs to the end of what encloses it.
            boxSize = size - at;
        }
        // Keeps the subtraction for payloadSize from wrapping, and `at` from standing still or
        // passing the end: a claimed size of 4 is below the 8-byte header and fails here.
        if (boxSize < header || boxSize > size - at) {
            *error = "atom '" + box.type + "' claims " + std::to_string(boxSize) + " bytes where " +
                     std::to_string(size - at) + " are left";
            return false;
        }
        if (box.type == "uuid") {
            if (boxSize < header + 16) {
                *error = "a uuid atom is shorter than its extended type";
                return false;
            }
            box.isUuid = true;
            std::memcpy(box.extendedType.data(), head + header, 16);
            header += 16;
        }
        const uint8_t* payload = head + header;
        const uint64_t payloadSize = boxSize - header;
        if (IsContainer(box.type)) {
            box.container = true;
            if (!Parse(payload, payloadSize, &box.children, error, depth + 1)) return false;
        } else {
            box.payload.assign(payload, payload + payloadSize);
        }
        // Atoms completed before a later failure stay in `boxes`, so a caller must go by the
        // return value and not by what the list holds.
        boxes->push_back(std::move(box));
        at += boxSize;
    }
    return true;
}

}  // namespace

Box* Box::Child(const char* fourcc) {
    for (Box& child : children) {
        if (child.Is(fourcc)) return &child;
    }
    return nullptr;
}

const Box* Box::Child(const char* fourcc) const { return const_cast<Box*>(this)->Child(fourcc); }

uint64_t Box::Size() const {
    uint64_t size = (largeSize ? 16 : 8) + (isUuid ? 16 : 0);
    if (!container) return size + payload.size();
    for (const Box& child : children) size += child.Size();
    return size;
}

bool ParseBoxes(const uint8_t* data, uint64_t size, std::vector<Box>* boxes, std::string* error) {
    return Parse(data, size, boxes, error, 0);
}

void WriteBox(const Box& box, std::vector<uint8_t>* out) {
    const uint64_t size = box.Size();
    const bool large = box.largeSize || size > UINT32_MAX;
    const size_t start = out->size();
    out->resize(start + (large ? 16 : 8));
    WriteBE(out, start, 4, large ? 1 : size);
    std::memcpy(out->data() + start + 4, box.type.data(), 4);
    if (large) WriteBE(out, start + 8, 8, size + (box.largeSize ? 0 : 8));
    if (box.isUuid) out->insert(out->end(), box.extendedType.begin(), box.extendedType.end());
    if (!box.container) {
        out->insert(out->end(), box.payload.begin(), box.payload.end());
        return;
    }
    for (const Box& child : box.children) WriteBox(child, out);
}

uint64_t ReadBE(const std::vector<uint8_t>& bytes, size_t offset, size_t width) {
    if (offset + width > bytes.size()) return 0;
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value = value << 8 | bytes[offset + i];
    return value;
}

// Writes the lowest byte last: 0x1234 in width 4 becomes 00 00 12 34. Bytes of the value above
// `width` are dropped, and the space must already exist, which is why WriteBox resizes first.
void WriteBE(std::vector<uint8_t>* bytes, size_t offset, size_t width, uint64_t value) {
    for (size_t i = width; i-- > 0;) {
        (*bytes)[offset + i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

}  // namespace tarnmake
