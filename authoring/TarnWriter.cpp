/*
 * Builds big-endian data in a memory buffer and writes it out to a descriptor or path. Begin
 * remembers where an atom starts and leaves a zero size there; End or EndClaiming fills it in once
 * the content is known. Open atoms form a stack, so they nest and the innermost closes first. The
 * append calls return the writer itself, which lets a whole atom be written as one chain.
 */
#include "authoring/TarnWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cstring>

namespace TARN {

TarnWriter& TarnWriter::U8(uint8_t value) {
    mBytes.push_back(value);
    return *this;
}

TarnWriter& TarnWriter::U16(uint16_t value) {
    return U8(static_cast<uint8_t>(value >> 8)).U8(static_cast<uint8_t>(value));
}

TarnWriter& TarnWriter::U24(uint32_t value) {
    // Bits 31 to 24 are dropped: 0x01020304 is written as 02 03 04.
    return U8(static_cast<uint8_t>(value >> 16)).U16(static_cast<uint16_t>(value));
}

TarnWriter& TarnWriter::U32(uint32_t value) {
    return U16(static_cast<uint16_t>(value >> 16)).U16(static_cast<uint16_t>(value));
}

TarnWriter& TarnWriter::U64(uint64_t value) {
    return U32(static_cast<uint32_t>(value >> 32)).U32(static_cast<uint32_t>(value));
}

TarnWriter& TarnWriter::Fourcc(const char* code) {
    assert(std::strlen(code) == 4);
    return Bytes(code, 4);
}

// The source must lie outside this writer's own buffer, as vector::insert does not accept a range
// from the vector it grows.
TarnWriter& TarnWriter::Bytes(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    mBytes.insert(mBytes.end(), bytes, bytes + size);
    return *this;
}

TarnWriter& TarnWriter::Bytes(std::initializer_list<uint8_t> bytes) {
    mBytes.insert(mBytes.end(), bytes.begin(), bytes.end());
    return *this;
}

TarnWriter& TarnWriter::Bytes(const std::vector<uint8_t>& bytes) {
    mBytes.insert(mBytes.end(), bytes.begin(), bytes.end());
    return *this;
}

TarnWriter& TarnWriter::Zeros(size_t count) {
    mBytes.insert(mBytes.end(), count, 0);
    return *this;
}

TarnWriter& TarnWriter::Utf16(const std::string& utf8) {
    size_t i = 0;
    while (i < utf8.size()) {
        const uint8_t lead = static_cast<uint8_t>(utf8[i]);
        uint32_t cp = lead;
        size_t extra = 0;
        if (lead >= 0xF0) {
            cp = lead & 0x07;
            extra = 3;
        } else if (lead >= 0xE0) {
            cp = lead & 0x0F;
            extra = 2;
        } else if (lead >= 0xC0) {
            cp = lead & 0x1F;
            extra = 1;
        }
        // The bounds test stops a sequence cut off by the end of the string from reading past it.
        // Continuation bytes are not verified, so the text is expected to be valid UTF-8.
        for (size_t k = 1; k <= extra && i + k < utf8.size(); ++k) {
            cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            // Code points above 0xFFFF need a surrogate pair: U+1F600 leaves 0xF600, whose upper
            // bits give D83D and lower ten bits DE00.
            cp -= 0x10000;
            U16(static_cast<uint16_t>(0xD800 | (cp >> 10)));
            U16(static_cast<uint16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            U16(static_cast<uint16_t>(cp));
        }
    }
    return *this;
}

TarnWriter& TarnWriter::Begin(const char* type) {
    // The start is saved before the size field is written, so it is both the place to patch and
    // the origin of a size that includes the header; an atom without content gets 8.
    mOpen.push_back(mBytes.size());
    return U32(0).Fourcc(type);
}

TarnWriter& TarnWriter::BeginFull(const char* type, uint8_t version, uint32_t flags) {
    return Begin(type).U8(version).U24(flags);
}

TarnWriter& TarnWriter::BeginUuid(const ExtendedType& extendedType) {
    return Begin("uuid").Bytes(extendedType.data(), extendedType.size());
}

TarnWriter& TarnWriter::End() {
    assert(!mOpen.empty());
    const size_t start = mOpen.back();
    assert(mBytes.size() - start <= UINT32_MAX);  // atoms are written with 32-bit sizes
    return EndClaiming(static_cast<uint32_t>(mBytes.size() - start));
}

TarnWriter& TarnWriter::EndClaiming(uint32_t declaredSize) {
    assert(!mOpen.empty());
    const size_t start = mOpen.back();
    mOpen.pop_back();
    // Only the field changes, not the bytes, so enclosing atoms closed with End still measure
    // their true length.
    PatchU32(start, declaredSize);
    return *this;
}

TarnWriter& TarnWriter::Append(const TarnWriter& other) {
    // An atom still open in the other writer would arrive with a zero size, and its start would
    // not be known here.
    assert(other.mOpen.empty());
    return Bytes(other.mBytes);
}

void TarnWriter::PatchU32(size_t offset, uint32_t value) {
    assert(offset + 4 <= mBytes.size());
    mBytes[offset] = static_cast<uint8_t>(value >> 24);
    mBytes[offset + 1] = static_cast<uint8_t>(value >> 16);
    mBytes[offset + 2] = static_cast<uint8_t>(value >> 8);
    mBytes[offset + 3] = static_cast<uint8_t>(value);
}

bool TarnWriter::WriteTo(int fd) const {
    size_t done = 0;
    while (done < mBytes.size()) {
        const ssize_t n = write(fd, mBytes.data() + done, mBytes.size() - done);
        // A short write just continues the loop from the new position; zero counts as failure,
        // since it would otherwise repeat forever.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool TarnWriter::WriteFile(const std::string& path) const {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = WriteTo(fd);
    // close runs first so that the descriptor is released even after a failed write, and its own
    // error also makes the result false.
    return close(fd) == 0 && ok;
}

}  // namespace TARN
