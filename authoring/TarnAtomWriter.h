// Writers for the vendor atoms on top of TarnWriter: PROF, USMT with its records and sample
// index, and MTSD with samples at known offsets. Each writes well-formed atoms; a fixture that
// needs a fault writes the few bytes in question with TarnWriter itself, or overrides a count
// or a size field here.
//
//   TarnWriter w;
//   WriteProf(w, ProfContents{});
//   UserMetadata movie;
//   movie.records = {TextRecord(MetadataType::kTitle, "eng", "Title"),
//                    ArtworkRecord(MetadataType::kIconImage, "eng", {{7, 1}})};
//   movie.sampleIndex = SampleIndex{0, 0, 7, SampleEntries({png})};
//   WriteUsmt(w, movie);
//   WriteMtsd(w, {png});
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "authoring/TarnWriter.h"

namespace TARN {

using ByteVector = std::vector<uint8_t>;

// What the format's fields can hold. A writer given more asserts; tools check these first and
// name the field that does not fit.
constexpr size_t kMaxListEntries = 0xFFFF;  // MTDF and MTDT counts, chapter sets and points
constexpr size_t kMaxRecordValueSize = 0xFFFF - kRecordHeadSize;  // a record's 16-bit size
constexpr size_t kMaxDescriptionSize = 32;     // an MTDF definition's description bytes
constexpr uint64_t kMaxAtomSize = 0xFFFFFFFF;  // the 32-bit size of the vendor atoms
// Artwork references that fit in one record's value.
constexpr size_t kMaxArtworksPerRecord = (kMaxRecordValueSize - 12) / 12;

// UTF-8 text as UTF-16BE bytes, without a terminator.
ByteVector Utf16Bytes(const std::string& utf8);
// The packed 15-bit form of a three-letter language code.
uint16_t PackLanguage(const std::string& code);

// PROF

struct VprfRecord {
    uint32_t id = 0;
    std::array<uint32_t, 7> values{};
    uint32_t visualSize = 0;        // width << 16 | height
    uint32_t pixelAspectRatio = 0;  // numerator << 16 | denominator
};

using AprfValues = std::array<uint32_t, 8>;

struct ProfContents {
    uint8_t version = 0;
    uint32_t flags = 0;
    uint32_t fprfValue = 0;
    std::vector<AprfValues> aprfs;  // written after the FPRF, before the VPRFs
    std::vector<VprfRecord> vprfs;
    std::optional<uint32_t> entryCount;  // default: 1 + APRFs + VPRFs
    ByteVector trailing;                 // after the last child
};

// Opens a PROF atom with its version, flags and entry count; the caller appends the children
// (WriteFprf, WriteAprf, WriteVprf or raw atoms) and closes it with End().
TarnWriter& BeginProf(TarnWriter& w, uint32_t entryCount, uint8_t version = 0, uint32_t flags = 0);
TarnWriter& WriteFprf(TarnWriter& w, uint32_t value);
TarnWriter& WriteAprf(TarnWriter& w, const AprfValues& values);
TarnWriter& WriteVprf(TarnWriter& w, const VprfRecord& record);
// A whole PROF atom: FPRF, APRFs, VPRFs, trailing bytes.
TarnWriter& WriteProf(TarnWriter& w, const ProfContents& contents);

// MTDF and MTDT records

struct MetadataDefinition {
    uint32_t type = 0;
    std::string language = "eng";
    uint16_t encodingType = Encoding::kText;
    ByteVector description;             // UTF-16BE bytes, at most 32
    std::optional<uint16_t> sizeField;  // default: 10 + description size
};

MetadataDefinition Definition(uint32_t type, const std::string& language,
                              const ByteVector& description,
                              uint16_t encodingType = Encoding::kText);

struct MetadataRecord {
    uint32_t type = 0;
    std::string language = "eng";
    bool languageFlag = false;  // bit 15 of the packed language word
    uint16_t encodingType = 0;
    ByteVector value;
    std::optional<uint16_t> sizeField;  // default: 10 + value size
};

struct ChapterSetContents {
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    std::vector<uint32_t> points;
};

struct ArtworkRef {
    uint32_t id = 0;            // the MTHD id of the sample index
    uint32_t sampleNumber = 0;  // from 1
};

// Records of each value kind, with the encoding type the format gives them.
MetadataRecord TextRecord(uint32_t type, const std::string& language, const std::string& utf8,
                          uint16_t encodingType = Encoding::kText);
MetadataRecord RawRecord(uint32_t type, const ByteVector& bytes);
MetadataRecord Int16Record(int16_t value);                   // MetadataType::kSigned16
MetadataRecord Uint32Record(uint32_t type, uint32_t value);  // MetadataType::kUnsigned32A, B
MetadataRecord TrackPropertyRecord(uint32_t kind, uint8_t extra1 = 0, uint16_t extra2 = 0);
MetadataRecord ChapterIndexRecord(const std::vector<ChapterSetContents>& sets);
// Icon images are MetadataType::kIconImage, wallpapers MetadataType::kWallpaper.
MetadataRecord ArtworkRecord(uint32_t type, const std::string& language,
                             const std::vector<ArtworkRef>& artworks, uint32_t selectionFlag = 0);

// Value layouts, for fixtures that alter a value around them.
ByteVector ChapterIndexValue(const std::vector<ChapterSetContents>& sets);
ByteVector ArtworkValue(const std::vector<ArtworkRef>& artworks, uint32_t selectionFlag = 0);

// Optional overrides of a list atom: its declared count and bytes after its last entry.
struct ListExtras {
    std::optional<uint32_t> count;
    ByteVector trailing;
};

TarnWriter& WriteMtdf(TarnWriter& w, const std::vector<MetadataDefinition>& definitions,
                      const ListExtras& extras = {});
TarnWriter& WriteMtdt(TarnWriter& w, const std::vector<MetadataRecord>& records,
                      const ListExtras& extras = {});

// MTSM and MTSD

struct SampleEntry {
    uint32_t value = 0;
    uint32_t offset = 0;  // from the MTSD atom's first byte
    uint32_t size = 0;
};

struct SampleIndex {
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t id = 0;
    std::vector<SampleEntry> samples;
};

TarnWriter& WriteMthd(TarnWriter& w, uint32_t value1, uint32_t value2, uint32_t id);
TarnWriter& WriteMdst(TarnWriter& w, const std::vector<SampleEntry>& samples,
                      const ListExtras& extras = {});
TarnWriter& WriteMtsm(TarnWriter& w, const SampleIndex& index);

struct UserMetadata {
    std::optional<std::vector<MetadataDefinition>> definitions;  // MTDF
    std::optional<std::vector<MetadataRecord>> records;          // MTDT
    std::optional<SampleIndex> sampleIndex;                      // MTSM
};

// A USMT atom with the children that are present, in the order MTDF, MTDT, MTSM.
TarnWriter& WriteUsmt(TarnWriter& w, const UserMetadata& metadata);

// An MTSD atom holding `samples` back to back after its 24-byte header.
TarnWriter& WriteMtsd(TarnWriter& w, const std::vector<ByteVector>& samples);
// The MDST entries that locate those samples in the MTSD atom that WriteMtsd writes.
std::vector<SampleEntry> SampleEntries(const std::vector<ByteVector>& samples);

}  // namespace TARN
