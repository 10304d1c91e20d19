// Builds atom trees in memory, big-endian, with sizes computed on End(). One builder for every
// file the project writes: test fixtures, fuzz seeds, benchmarks, the demo and tarnmake.
//
//   TarnWriter w;
//   w.Begin("ftyp").Fourcc("isom").U32(0).End();
//   w.BeginFull("mvhd", 0, 0).U32(0).U32(0).U32(600).U32(1200).Zeros(80).End();
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "atoms/FormatConstants.h"

namespace TARN {

class TarnWriter {
  public:
    using Uuid = std::array<uint8_t, 16>;

    TarnWriter& U8(uint8_t value);
    TarnWriter& U16(uint16_t value);
    TarnWriter& U24(uint32_t value);
    TarnWriter& U32(uint32_t value);
    TarnWriter& U64(uint64_t value);
    TarnWriter& Fourcc(const char* code);  // exactly four characters
    TarnWriter& Bytes(const void* data, size_t size);
    TarnWriter& Bytes(std::initializer_list<uint8_t> bytes);
    TarnWriter& Bytes(const std::vector<uint8_t>& bytes);
    TarnWriter& Zeros(size_t count);
    // UTF-8 text as UTF-16BE units (surrogate pairs for code points above U+FFFF), without
    // a terminator.
    TarnWriter& Utf16(const std::string& utf8);

    // Opens an atom; its size field is written by End().
    TarnWriter& Begin(const char* type);
    // Opens a full atom: version and 24-bit flags follow the header.
    TarnWriter& BeginFull(const char* type, uint8_t version, uint32_t flags);
    // Opens a "uuid" atom with its 16-byte extended type.
    TarnWriter& BeginUuid(const ExtendedType& extendedType);
    // Closes the innermost open atom with its true size.
    TarnWriter& End();
    // Closes the innermost open atom but writes `declaredSize` as its size field, for
    // fixtures that lie about their size.
    TarnWriter& EndClaiming(uint32_t declaredSize);

    // Appends another writer's finished bytes.
    TarnWriter& Append(const TarnWriter& other);

    size_t Size() const { return mBytes.size(); }
    size_t OpenAtoms() const { return mOpen.size(); }
    const std::vector<uint8_t>& Data() const { return mBytes; }
    void PatchU32(size_t offset, uint32_t value);

    // Writes the bytes to `path` (replacing it); false on any error.
    bool WriteFile(const std::string& path) const;
    // Writes every byte to `fd` at its current offset; false on any error.
    bool WriteTo(int fd) const;

  private:
    std::vector<uint8_t> mBytes;
    std::vector<size_t> mOpen;  // offsets of the size fields of the open atoms
};

}  // namespace TARN
