// The numbers of the Tarn format that more than one part of the project needs: the parser, the
// authoring library, the tools, the fuzz harness and the benchmarks. Header-only and free of
// any other project header, so the authoring library can share it and stay independent of the
// library's code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace TARN {

// Atom headers.
constexpr uint32_t kAtomHeaderSize = 8;  // size, type

// Whether the NUL-terminated `type` is exactly the four characters `code`. Reads no byte past
// the first one that differs, so never past the NUL of a shorter text.
constexpr bool IsAtomType(const char* type, const char (&code)[5]) {
    return type[0] == code[0] && type[1] == code[1] && type[2] == code[2] && type[3] == code[3] &&
           type[4] == '\0';
}
constexpr uint32_t kUuidHeaderSize = 24;  // size, "uuid", the 16-byte extended type

// The vendor extended types: four letters naming the atom, then twelve bytes shared by all.
using ExtendedType = std::array<uint8_t, 16>;
constexpr std::array<uint8_t, 12> kVendorTypeTail = {0x21, 0xD2, 0x4F, 0xCE, 0xBB, 0x88,
                                                     0x69, 0x5C, 0xFA, 0xC9, 0xC7, 0x40};

constexpr ExtendedType VendorType(const char (&name)[5]) {
    ExtendedType type{};
    for (std::size_t i = 0; i < 4; ++i) type[i] = static_cast<uint8_t>(name[i]);
    for (std::size_t i = 0; i < kVendorTypeTail.size(); ++i) type[4 + i] = kVendorTypeTail[i];
    return type;
}

constexpr ExtendedType kProfUuid = VendorType("PROF");
constexpr ExtendedType kUsmtUuid = VendorType("USMT");
constexpr ExtendedType kMtsdUuid = VendorType("MTSD");

// MTDF definitions and MTDT records start with size (2), type (4), language (2) and encoding
// type (2); the size counts this head.
constexpr uint32_t kRecordHeadSize = 10;

// Encoding types of MTDT records.
namespace Encoding {
constexpr uint16_t kNumeric = 0x0000;  // the value is a number, a structure or raw bytes
constexpr uint16_t kText = 0x0001;     // UTF-16BE text as writers mark it; any other value too
constexpr uint16_t kArtwork = 0x0101;  // a list of artwork references
}  // namespace Encoding

// Metadata type numbers with a meaning inside the library; other numbers are carried as they
// are.
namespace MetadataType {
constexpr uint32_t kTitle = 0x0001;
constexpr uint32_t kTrackProperty = 0x000A;
constexpr uint32_t kSigned16 = 0x000B;
constexpr uint32_t kChapterIndex = 0x000D;
constexpr uint32_t kIconImage = 0x0A04;
constexpr uint32_t kWallpaper = 0x0A05;
constexpr uint32_t kUnsigned32A = 0x0A0A;
constexpr uint32_t kUnsigned32B = 0x0A0B;
}  // namespace MetadataType

// The kinds of a track property record.
namespace TrackPropertyKind {
constexpr uint32_t kMedia = 1;     // a video or an audio track
constexpr uint32_t kGraphics = 8;  // a graphics track
}  // namespace TrackPropertyKind

}  // namespace TARN
