// An atom tree held in memory, for editing a movie atom: containers are split into children,
// every other atom keeps its payload bytes as they were, so a tree written back unchanged gives
// the bytes it was read from.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnmake {

struct Box {
    std::string type;     // four characters
    bool isUuid = false;  // type "uuid": `extendedType` follows the header
    std::array<uint8_t, 16> extendedType{};
    bool largeSize = false;        // the 64-bit size form, kept when written back
    bool container = false;        // children are parsed; `payload` is empty
    std::vector<uint8_t> payload;  // after the header (and the extended type)
    std::vector<Box> children;

    bool Is(const char* fourcc) const { return type == fourcc; }
    // The first child of that type, or null.
    Box* Child(const char* fourcc);
    const Box* Child(const char* fourcc) const;
    // Bytes of the whole atom when written.
    uint64_t Size() const;
};

// Splits `size` bytes into atoms; containers among them (moov, trak, mdia, minf, stbl, edts,
// dinf, mvex, moof, traf, mfra) are split further. False with a reason when an atom's size
// does not fit its parent.
bool ParseBoxes(const uint8_t* data, uint64_t size, std::vector<Box>* boxes, std::string* error);

// Appends the atom's bytes.
void WriteBox(const Box& box, std::vector<uint8_t>* out);

// Big-endian numbers in a payload; reads past the end give 0.
uint64_t ReadBE(const std::vector<uint8_t>& bytes, size_t offset, size_t width);
void WriteBE(std::vector<uint8_t>* bytes, size_t offset, size_t width, uint64_t value);

}  // namespace tarnmake
