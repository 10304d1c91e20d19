/*
 * Turns plain structs into nested atoms by chaining calls on one TarnWriter, which holds the bytes
 * and the stack of open atoms. Values are first built in a temporary writer and stored as bytes in
 * a record; the list writers then add the head, with size, type, language and encoding, around
 * each. Apart from BeginProf, which leaves its atom open for the caller, the atom writers close
 * what they open. Artwork reaches its image through a sample index whose offsets hold only if
 * SampleEntries and WriteMtsd get the same samples in the same order.
 */
#include "authoring/TarnAtomWriter.h"

#include <cassert>

namespace TARN {

namespace {

// A count or size the format holds in 16 bits; the callers check the limits first.
uint16_t Narrow16(size_t value) {
    assert(value <= 0xFFFF);
    return static_cast<uint16_t>(value);
}

uint32_t Narrow32(size_t value) {
    assert(value <= kMaxAtomSize);
    return static_cast<uint32_t>(value);
}

// The size covers the 10-byte head as well as the value, so a 4-byte value gives 14. An override
// is returned as it is and leaves the value alone, so the declared and the real length can differ.
uint16_t RecordSize(const std::optional<uint16_t>& sizeField, size_t valueSize) {
    return sizeField ? *sizeField : Narrow16(kRecordHeadSize + valueSize);
}

}  // namespace

ByteVector Utf16Bytes(const std::string& utf8) {
    TarnWriter w;
    w.Utf16(utf8);
    return w.Data();
}

uint16_t PackLanguage(const std::string& code) {
    assert(code.size() == 3);
    uint16_t packed = 0;
    // Each letter takes five bits, 'a' being 1, with the first letter highest: "eng" is 5, 14, 7
    // and packs to 0x15C7. Three letters fill bits 14 to 0, which leaves bit 15 free for the flag
    // that WriteMtdt adds.
    for (char letter : code)
        packed = static_cast<uint16_t>((packed << 5) | ((letter - 0x60) & 0x1F));
    return packed;
}

// PROF

TarnWriter& BeginProf(TarnWriter& w, uint32_t entryCount, uint8_t version, uint32_t flags) {
    // The count precedes the children and is not patched later, so the caller has to know it
    // before writing the first one.
    return w.BeginUuid(kProfUuid).U8(version).U24(flags).U32(entryCount);
}

TarnWriter& WriteFprf(TarnWriter& w, uint32_t value) {
    return w.Begin("FPRF").U32(0).U32(value).U32(0).End();
}

TarnWriter& WriteAprf(TarnWriter& w, const AprfValues& values) {
    w.Begin("APRF").U32(0);
    for (uint32_t value : values) w.U32(value);
    return w.End();
}

TarnWriter& WriteVprf(TarnWriter& w, const VprfRecord& record) {
    w.Begin("VPRF").U32(0).U32(record.id);
    for (uint32_t value : record.values) w.U32(value);
    return w.U32(record.visualSize).U32(record.pixelAspectRatio).End();
}

TarnWriter& WriteProf(TarnWriter& w, const ProfContents& contents) {
    // The 1 is the FPRF, which is written unconditionally: two APRFs and one VPRF give 4. Trailing
    // bytes are not counted, and an entryCount override changes the number only, not the children
    // written.
    const uint32_t children =
        static_cast<uint32_t>(1 + contents.aprfs.size() + contents.vprfs.size());
    BeginProf(w, contents.entryCount.value_or(children), contents.version, contents.flags);
    WriteFprf(w, contents.fprfValue);
    for (const AprfValues& aprf : contents.aprfs) WriteAprf(w, aprf);
    for (const VprfRecord& vprf : contents.vprfs) WriteVprf(w, vprf);
    return w.Bytes(contents.trailing).End();
}

// Records

MetadataDefinition Definition(uint32_t type, const std::string& language,
                              const ByteVector& description, uint16_t encodingType) {
    MetadataDefinition definition;
    definition.type = type;
    definition.language = language;
    definition.encodingType = encodingType;
    definition.description = description;
    return definition;
}

MetadataRecord TextRecord(uint32_t type, const std::string& language, const std::string& utf8,
                          uint16_t encodingType) {
    MetadataRecord record;
    record.type = type;
    record.language = language;
    record.encodingType = encodingType;
    record.value = Utf16Bytes(utf8);
    return record;
}

MetadataRecord RawRecord(uint32_t type, const ByteVector& bytes) {
    MetadataRecord record;
    record.type = type;
    // Language and encoding type keep the struct defaults, "eng" and 0; a caller that needs others
    // sets them afterwards, as ArtworkRecord does.
    record.value = bytes;
    return record;
}

MetadataRecord Int16Record(int16_t value) {
    TarnWriter w;
    // The cast keeps the two's complement bits, so -2 is stored as FF FE.
    w.U16(static_cast<uint16_t>(value));
    return RawRecord(MetadataType::kSigned16, w.Data());
}

MetadataRecord Uint32Record(uint32_t type, uint32_t value) {
    TarnWriter w;
    w.U32(value);
    return RawRecord(type, w.Data());
}

MetadataRecord TrackPropertyRecord(uint32_t kind, uint8_t extra1, uint16_t extra2) {
    TarnWriter w;
    // The value is 8 bytes long, with a zero byte that brings extra2 to an even offset.
    w.U32(kind).U8(extra1).U8(0).U16(extra2);
    return RawRecord(MetadataType::kTrackProperty, w.Data());
}

ByteVector ChapterIndexValue(const std::vector<ChapterSetContents>& sets) {
    TarnWriter w;
    // A 4-byte head, then 16 bytes per set and 4 per point: one set with three points takes 4 + 16
    // + 12 = 32 bytes. Only the two counts are checked here; the total meets its 16-bit limit in
    // RecordSize, when the record is written.
    w.U16(0).U16(Narrow16(sets.size()));
    for (const ChapterSetContents& set : sets) {
        w.U32(set.value1).U32(0).U32(set.value2).U16(Narrow16(set.points.size()));
        w.U16(0);
        for (uint32_t point : set.points) w.U32(point);
    }
    return w.Data();
}

MetadataRecord ChapterIndexRecord(const std::vector<ChapterSetContents>& sets) {
    return RawRecord(MetadataType::kChapterIndex, ChapterIndexValue(sets));
}

ByteVector ArtworkValue(const std::vector<ArtworkRef>& artworks, uint32_t selectionFlag) {
    TarnWriter w;
    // A 12-byte head and 12 bytes per reference, the figures behind kMaxArtworksPerRecord; two
    // references take 36 bytes.
    w.U32(selectionFlag).U32(0).U32(Narrow32(artworks.size()));
    for (const ArtworkRef& artwork : artworks) w.U32(artwork.id).U32(artwork.sampleNumber).U32(0);
    return w.Data();
}

MetadataRecord ArtworkRecord(uint32_t type, const std::string& language,
                             const std::vector<ArtworkRef>& artworks, uint32_t selectionFlag) {
    MetadataRecord record = RawRecord(type, ArtworkValue(artworks, selectionFlag));
    record.language = language;
    record.encodingType = Encoding::kArtwork;
    return record;
}

// List atoms

TarnWriter& WriteMtdf(TarnWriter& w, const std::vector<MetadataDefinition>& definitions,
                      const ListExtras& extras) {
    // An overriding count passes through Narrow16 too, so although ListExtras holds 32 bits it
    // must fit in 16 here.
    w.Begin("MTDF").U16(Narrow16(extras.count.value_or(definitions.size())));
    for (const MetadataDefinition& d : definitions) {
        w.U16(RecordSize(d.sizeField, d.description.size())).U32(d.type);
        w.U16(PackLanguage(d.language)).U16(d.encodingType).Bytes(d.description);
    }
    return w.Bytes(extras.trailing).End();
}

TarnWriter& WriteMtdt(TarnWriter& w, const std::vector<MetadataRecord>& records,
                      const ListExtras& extras) {
    w.Begin("MTDT").U16(Narrow16(extras.count.value_or(records.size())));
    for (const MetadataRecord& r : records) {
        const uint16_t flag = r.languageFlag ? 0x8000 : 0;
        w.U16(RecordSize(r.sizeField, r.value.size())).U32(r.type);
        // With the flag set, "eng" becomes 0x8000 | 0x15C7 = 0x95C7.
        w.U16(static_cast<uint16_t>(flag | PackLanguage(r.language))).U16(r.encodingType);
        w.Bytes(r.value);
    }
    return w.Bytes(extras.trailing).End();
}

// Sample index and store

TarnWriter& WriteMthd(TarnWriter& w, uint32_t value1, uint32_t value2, uint32_t id) {
    return w.Begin("MTHD").U32(0).U32(value1).U32(value2).U32(id).Zeros(8).End();
}

TarnWriter& WriteMdst(TarnWriter& w, const std::vector<SampleEntry>& samples,
                      const ListExtras& extras) {
    // This count is a full 32-bit field, unlike those of MTDF and MTDT, so an override of any
    // value is written unchanged.
    w.Begin("MDST").U32(0).U32(extras.count.value_or(static_cast<uint32_t>(samples.size())));
    for (const SampleEntry& s : samples) w.U32(s.value).U32(s.offset).U32(s.size).Zeros(8);
    return w.Bytes(extras.trailing).End();
}

TarnWriter& WriteMtsm(TarnWriter& w, const SampleIndex& index) {
    w.Begin("MTSM");
    WriteMthd(w, index.value1, index.value2, index.id);
    WriteMdst(w, index.samples);
    return w.End();
}

TarnWriter& WriteUsmt(TarnWriter& w, const UserMetadata& metadata) {
    w.BeginUuid(kUsmtUuid);
    // A list that is set but empty still produces its atom, with a count of 0; only an unset one
    // is left out.
    if (metadata.definitions) WriteMtdf(w, *metadata.definitions);
    if (metadata.records) WriteMtdt(w, *metadata.records);
    if (metadata.sampleIndex) WriteMtsm(w, *metadata.sampleIndex);
    return w.End();
}

TarnWriter& WriteMtsd(TarnWriter& w, const std::vector<ByteVector>& samples) {
    w.BeginUuid(kMtsdUuid);
    for (const ByteVector& sample : samples) w.Bytes(sample);
    return w.End();
}

std::vector<SampleEntry> SampleEntries(const std::vector<ByteVector>& samples) {
    std::vector<SampleEntry> entries;
    // Offsets count from the first byte of the MTSD atom, so the first sample starts after the
    // size, the type and the 16-byte extended type, at 24. Samples of 100 and 50 bytes get offsets
    // 24 and 124.
    uint32_t offset = kUuidHeaderSize;
    for (const ByteVector& sample : samples) {
        const uint32_t size = Narrow32(sample.size());
        // The sum is taken in 64 bits because a 32-bit one could wrap and pass the check. After
        // the last sample it equals the size of the whole atom, which therefore fits its size
        // field.
        assert(offset + uint64_t{size} <= kMaxAtomSize);
        // An empty sample gets size 0 and shares its offset with the sample that follows.
        entries.push_back({0, offset, size});
        offset += size;
    }
    return entries;
}

}  // namespace TARN
