// MTDF definitions and MTDT metadata records: each value kind's layout and every rejection.
#include <gtest/gtest.h>

#include <cstring>

#include "atoms/TarnAtoms.h"
#include "authoring/TarnAtomWriter.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/AtomParsing.h"

namespace TARN {
namespace {

using test::ParseAt;
using test::ParseOutcome;

// Writes MTDT and MTDF atoms from planned records and definitions, then parses them back from the
// position just after the atom header. Small helpers bend a well-formed entry in one respect: a
// false size field, another encoding, or a value with bytes added or cut. The extras argument
// overrides the written count or puts bytes after the list, so the count and the end of the
// payload can be tested apart from the entries. Accepted input is checked through the parsed list,
// refused input through the result code of the atom that holds it.
ParseOutcome ParseRecords(MtdtAtom& mtdt, const std::vector<MetadataRecord>& records,
                          const ListExtras& extras = {}) {
    TarnWriter w;
    WriteMtdt(w, records, extras);
    return ParseAt(mtdt, w, kAtomHeaderSize);
}

// Gives null unless the list holds exactly one record, so a test that goes on to use the record
// also relies on the parser having added one entry and no more. The atom has to stay alive while
// the result is in use, because the record is reached through its list.
MtdtAtom::Metadata* OnlyRecord(const MtdtAtom& mtdt) {
    return mtdt.metadataList->Count() == 1 ? mtdt.metadataList->Get(0) : nullptr;
}

// The UTF-16BE bytes of a parsed text, terminator excluded.
ByteVector TextBytes(const StringUTF16BE* text) {
    // Len() counts 16-bit units, hence the doubling: "Ti" has a length of 2 and gives the 4 bytes
    // 00 54 00 69.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text->Ref());
    return ByteVector(bytes, bytes + text->Len() * 2);
}

// A record or definition whose size field says `sizeField` whatever it holds.
template <typename Record>
Record WithSize(Record record, uint16_t sizeField) {
    // The value bytes stay as they are, so the written size and the real extent disagree. Working
    // on a by-value copy leaves the caller's record or definition unchanged.
    record.sizeField = sizeField;
    return record;
}

// Changes how the same value bytes are to be read: RawRecord(1, ...) is kept as bytes, while
// encoding 1 makes the parser treat them as text.
MetadataRecord WithEncoding(MetadataRecord record, uint16_t encodingType) {
    record.encodingType = encodingType;
    return record;
}

// Records whose value ends up as text: UTF-16BE values as read, numbers as decimal digits.
TEST(MetadataRecords, TextAndNumberValuesBecomeText) {
    // The expected bytes are the resulting text in UTF-16BE, not the stored value: the stored pair
    // FF FE is the number -2 and must come out as the two characters "-2", which take 4 bytes.
    struct Case {
        const char* name;
        MetadataRecord record;
        ByteVector expected;
    } const cases[] = {
        {"two units", TextRecord(1, "eng", "Ti"), {0x00, 0x54, 0x00, 0x69}},
        {"one unit", TextRecord(1, "eng", "A"), {0x00, 0x41}},
        {"any non-zero encoding", TextRecord(0x0A0A, "fra", "A", 0x0200), {0x00, 0x41}},
        {"signed 16-bit FF FE", RawRecord(0x000B, {0xFF, 0xFE}), Utf16Bytes("-2")},
        {"signed 16-bit minimum", Int16Record(-32768), Utf16Bytes("-32768")},
        {"unsigned 32-bit FF FF FF FF", RawRecord(0x0A0A, {0xFF, 0xFF, 0xFF, 0xFF}),
         Utf16Bytes("4294967295")},
        {"unsigned 32-bit of type 0x0A0B", Uint32Record(0x0A0B, 0), Utf16Bytes("0")},
    };
    for (const Case& c : cases) {
        MtdtAtom mtdt;
        const ParseOutcome outcome = ParseRecords(mtdt, {c.record});
        ASSERT_EQ(outcome.result, kResultOk) << c.name;
        // The payload is a 2-byte count, a 10-byte record head and the value. For "Ti" the parser
        // must stop 2 + 10 + 4 = 16 bytes after the atom header.
        EXPECT_EQ(outcome.end,
                  static_cast<int64_t>(kAtomHeaderSize + 2 + 10 + c.record.value.size()))
            << c.name;
        const MtdtAtom::Metadata* record = OnlyRecord(mtdt);
        ASSERT_NE(record, nullptr) << c.name;
        ASSERT_NE(record->text, nullptr) << c.name;
        EXPECT_EQ(TextBytes(record->text), c.expected) << c.name;
        EXPECT_EQ(record->binaryData, nullptr) << c.name;
    }
}

// The first two bytes would also make a valid UTF-16BE "T", so this shows that it is the encoding,
// not the content, that keeps a value raw. MetadataSize() is 3 because it leaves out the 10-byte
// record head.
TEST(MetadataRecords, RawValueIsKeptAsBytes) {
    MtdtAtom mtdt;
    ASSERT_EQ(ParseRecords(mtdt, {RawRecord(1, {0x00, 0x54, 0x07})}).result, kResultOk);
    const MtdtAtom::Metadata* record = OnlyRecord(mtdt);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, 1u);
    EXPECT_EQ(record->MetadataSize(), 3u);
    ASSERT_NE(record->binaryData, nullptr);
    EXPECT_EQ(ByteVector(record->binaryData, record->binaryData + 3), (ByteVector{0, 0x54, 7}));
    EXPECT_EQ(record->text, nullptr);
}

TEST(MetadataRecords, LanguageWordCarriesAFlagInItsTopBit) {
    for (bool flag : {false, true}) {
        MetadataRecord record = TextRecord(1, "eng", "A");
        record.languageFlag = flag;
        MtdtAtom mtdt;
        ASSERT_EQ(ParseRecords(mtdt, {record}).result, kResultOk);
        const MtdtAtom::Metadata* parsed = OnlyRecord(mtdt);
        // Each letter takes 5 bits, counted from a = 1: e, n, g are 5, 14, 7, and (5 << 10) + (14
        // << 5) + 7 = 0x15C7. The flag adds 0x8000, giving 0x95C7, and must not disturb the
        // decoded code.
        EXPECT_EQ(parsed->packedLanguage, flag ? 0x95C7 : 0x15C7);
        EXPECT_EQ(parsed->languageFlag, flag ? 1 : 0);
        EXPECT_STREQ(parsed->language.Code(), "eng");
    }
}

TEST(MetadataRecords, TrackPropertyValue) {
    MtdtAtom mtdt;
    ASSERT_EQ(ParseRecords(mtdt, {TrackPropertyRecord(8, 0x12, 0x3456)}).result, kResultOk);
    const MtdtAtom::Metadata::TrackProperty* property = OnlyRecord(mtdt)->trackProperty;
    ASSERT_NE(property, nullptr);
    // The three numbers differ in every byte that is not zero, so swapped or misplaced fields
    // show. Kind 8 must also be classed as TRACK_TYPE_OTHER while the kind itself is kept.
    EXPECT_EQ(property->kind, 8u);
    EXPECT_EQ(property->extra1, 0x12);
    EXPECT_EQ(property->extra2, 0x3456);
    EXPECT_EQ(property->trackType, MtdtAtom::Metadata::TrackProperty::TRACK_TYPE_OTHER);
}

TEST(MetadataRecords, ChapterIndexValue) {
    MtdtAtom mtdt;
    // The sets differ in length on purpose: the second one starts where the three points of the
    // first end, so a wrong step over the points would spoil the value 40 checked last.
    const std::vector<ChapterSetContents> sets = {{1, 2, {10, 20, 30}}, {3, 4, {40}}};
    ASSERT_EQ(ParseRecords(mtdt, {ChapterIndexRecord(sets)}).result, kResultOk);
    const MtdtAtom::Metadata::ChapterIndex* index = OnlyRecord(mtdt)->chapterIndex;
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->setCount, 2);
    ASSERT_EQ(index->sets->Count(), 2u);
    const MtdtAtom::Metadata::ChapterSet* first = index->sets->Get(0);
    EXPECT_EQ(first->value1, 1u);
    EXPECT_EQ(first->value2, 2u);
    ASSERT_EQ(first->points->Count(), 3u);
    EXPECT_EQ(first->points->Get(2)->value, 30u);
    EXPECT_EQ(index->sets->Get(1)->points->Get(0)->value, 40u);
}

// Artwork references, also for type 10 (which with encoding 0 would be a track property).
TEST(MetadataRecords, ArtworkReferenceValue) {
    for (uint32_t type : {0x0A04u, 0x000Au}) {
        MtdtAtom mtdt;
        // Both artworks share the id 7 and differ only in sample number. Entries with a repeated
        // id must stay separate and in written order, which the checks on entry 1 confirm.
        ASSERT_EQ(ParseRecords(mtdt, {ArtworkRecord(type, "eng", {{7, 1}, {7, 2}}, 5)}).result,
                  kResultOk);
        const MtdtAtom::Metadata* record = OnlyRecord(mtdt);
        // For type 0x000A this is the deciding check: the encoding is looked at before the type,
        // so the value must not be taken for a track property.
        EXPECT_EQ(record->trackProperty, nullptr);
        const MtdtAtom::Metadata::MetadataSample* sample = record->metadataSample;
        ASSERT_NE(sample, nullptr) << type;
        EXPECT_EQ(sample->artworkSelectionFlag, 5u);
        EXPECT_EQ(sample->artworkCount, 2u);
        ASSERT_EQ(sample->artworks->Count(), 2u);
        EXPECT_EQ(sample->artworks->Get(1)->id, 7u);
        EXPECT_EQ(sample->artworks->Get(1)->sampleNumber, 2u);
    }
}

// Appends zeros without touching any count inside the value, so the added bytes belong to no entry
// and become leftovers.
ByteVector WithExtraBytes(ByteVector value, size_t extra) {
    value.insert(value.end(), extra, 0);
    return value;
}

// Encoding 0x0101 marks the value as artwork references, so arbitrary bytes reach that layout's
// checks instead of being kept raw.
MetadataRecord ArtworkRecordWithValue(const ByteVector& value) {
    return WithEncoding(RawRecord(0x0A04, value), 0x0101);
}

TEST(MetadataRecords, RejectsRecordsThatBreakTheirValueLayout) {
    // The full value is 32 bytes. Cutting it to 28 leaves the set still counting three points with
    // the last 4 bytes gone, and the artwork value below likewise keeps its count of two when cut
    // to 24.
    const ByteVector oneSetThreePoints = ChapterIndexValue({{0, 0, {1, 2, 3}}});
    ByteVector threePointsCutShort = oneSetThreePoints;
    threePointsCutShort.resize(28);
    ByteVector twoArtworks = ArtworkValue({{1, 1}, {1, 2}});
    ByteVector twoArtworksShort = twoArtworks;
    twoArtworksShort.resize(24);
    // The size cases sit on the edges of a record of 10 + 3 = 13 bytes: 9 is one below the head,
    // and 14 is one past the payload. The track property cases of 7 and 9 bytes enclose the only
    // accepted length, 8.
    struct Case {
        const char* name;
        MetadataRecord record;
    } const cases[] = {
        {"text of one byte", WithEncoding(RawRecord(1, {0x41}), 1)},
        {"text of no bytes", TextRecord(1, "eng", "")},
        {"raw of no bytes", RawRecord(1, {})},
        {"signed 16-bit of 4 bytes", RawRecord(0x000B, {0, 0, 0, 1})},
        {"unsigned 32-bit of 2 bytes", RawRecord(0x0A0A, {0, 1})},
        {"track property of 7 bytes", RawRecord(0x000A, ByteVector(7, 0))},
        {"track property of 9 bytes", RawRecord(0x000A, ByteVector(9, 0))},
        {"chapter index below 24 bytes", RawRecord(0x000D, ByteVector(20, 0))},
        {"chapter index with leftover bytes",
         RawRecord(0x000D, WithExtraBytes(oneSetThreePoints, 4))},
        {"chapter set without points", ChapterIndexRecord({{0, 0, {1}}, {0, 0, {}}})},
        {"chapter set claiming more points than fit", RawRecord(0x000D, threePointsCutShort)},
        {"artwork value below 12 bytes", ArtworkRecordWithValue(ByteVector(8, 0))},
        {"artworks with leftover bytes", ArtworkRecordWithValue(WithExtraBytes(twoArtworks, 4))},
        {"artworks cut short", ArtworkRecordWithValue(twoArtworksShort)},
        {"record size below the head", WithSize(RawRecord(1, {1, 2, 3}), 9)},
        {"record size 0", WithSize(RawRecord(1, {1, 2, 3}), 0)},
        {"record size past the payload", WithSize(RawRecord(1, {1, 2, 3}), 14)},
    };
    for (const Case& c : cases) {
        // A new atom for each case keeps the entries of one parse out of the next.
        MtdtAtom mtdt;
        EXPECT_EQ(ParseRecords(mtdt, {c.record}).result, kResultMtdt) << c.name;
    }
    // Counterpart of the refused chapter values: the same 32 bytes, neither cut nor extended, must
    // parse. Without it those cases could pass because the base value was refused for another
    // reason.
    const ByteVector exact = oneSetThreePoints;
    ASSERT_EQ(exact.size(), 32u);
    MtdtAtom mtdt;
    EXPECT_EQ(ParseRecords(mtdt, {RawRecord(0x000D, exact)}).result, kResultOk);
}

TEST(MetadataRecords, MtdtSkipsTrailingBytesAndAcceptsNoRecords) {
    MtdtAtom mtdt;
    // The list is the 2-byte count and one record of 10 + 1 bytes; the two bytes after it belong
    // to no record. The end position must include them, so that a caller continues at the next
    // atom.
    const ParseOutcome trailing =
        ParseRecords(mtdt, {RawRecord(1, {1})}, ListExtras{std::nullopt, {0xAB, 0xCD}});
    EXPECT_EQ(trailing.result, kResultOk);
    EXPECT_EQ(trailing.end, static_cast<int64_t>(kAtomHeaderSize + 2 + 11 + 2));
    EXPECT_EQ(mtdt.metadataList->Count(), 1u);

    // Parses into the same atom again: the earlier record must be gone, so the list is replaced
    // and not added to.
    EXPECT_EQ(ParseRecords(mtdt, {}).result, kResultOk);
    EXPECT_EQ(mtdt.entryCount, 0);
    EXPECT_EQ(mtdt.metadataList->Count(), 0u);
}

TEST(MetadataRecords, MtdtRejectsCountsThePayloadCannotHold) {
    MtdtAtom mtdt;
    // The count says 2 with one record present, so the read of the second record's head has no
    // bytes left. The next check claims 0xFFFF records with none present.
    EXPECT_EQ(ParseRecords(mtdt, {RawRecord(1, {1})}, ListExtras{2, {}}).result, kResultMtdt);
    EXPECT_EQ(ParseRecords(mtdt, {}, ListExtras{0xFFFF, {}}).result, kResultMtdt);
    TarnWriter tooShort;
    // A payload of one byte cannot even hold the 2-byte count.
    tooShort.Begin("MTDT").U8(0).End();
    EXPECT_EQ(ParseAt(mtdt, tooShort, kAtomHeaderSize).result, kResultMtdt);
}

// A record that claims 64 KiB inside a payload that claims even more, in a file of a few bytes.
TEST(MetadataRecords, HostileRecordSizeAllocatesNothingBeyondTheFile) {
    // The two encodings take the value down different paths, raw bytes and text, and both have to
    // check the size before they reserve memory.
    for (const uint16_t encoding : {uint16_t{0}, uint16_t{1}}) {
        TarnWriter w;
        WriteMtdt(w, {WithEncoding(WithSize(RawRecord(1, {1, 2, 3, 4}), 0xFFFF), encoding)});
        MtdtAtom mtdt;
        // Created after the atom is written, so that the writer's own allocations do not count.
        test::AllocationProbe probe;
        // The payload is declared as 0x20000 bytes, so the record's 0xFFFF fits inside it and the
        // payload check alone would let it through. Only the real end of the file, 16 bytes after
        // the atom header, shows that the value is not there.
        EXPECT_EQ(ParseAt(mtdt, w, kAtomHeaderSize, 0x20000).result, kResultMtdt) << encoding;
        EXPECT_LT(probe.largest(), 4096u) << encoding;
    }
}

TEST(MetadataDefinitions, ReadsEachDefinition) {
    // 32 bytes is the most a description can hold, so this fills the array exactly; the definition
    // before it has none at all.
    const ByteVector longest(32, 0x61);
    TarnWriter w;
    WriteMtdf(w, {Definition(0x8001, "fra", Utf16Bytes("Hi")), Definition(3, "eng", {}),
                  Definition(0x8002, "eng", longest, 2)});
    MtdfAtom mtdf;
    const ParseOutcome outcome = ParseAt(mtdf, w, kAtomHeaderSize);
    ASSERT_EQ(outcome.result, kResultOk);
    EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
    ASSERT_EQ(mtdf.definitions->Count(), 3u);
    const MtdfAtom::Definition* first = mtdf.definitions->Get(0);
    // The size field covers the 10-byte head as well: 10 + 4 bytes for "Hi" in UTF-16 is 14, from
    // which DescriptionSize() gives 4.
    EXPECT_EQ(first->size, 14);
    EXPECT_EQ(first->type, 0x8001u);
    EXPECT_STREQ(first->language.Code(), "fra");
    EXPECT_EQ(first->encodingType, 1);
    ASSERT_EQ(first->DescriptionSize(), 4u);
    EXPECT_EQ(ByteVector(first->description, first->description + 4), Utf16Bytes("Hi"));
    EXPECT_EQ(mtdf.definitions->Get(1)->DescriptionSize(), 0u);
    const MtdfAtom::Definition* last = mtdf.definitions->Get(2);
    EXPECT_EQ(last->encodingType, 2);
    EXPECT_EQ(ByteVector(last->description, last->description + 32), longest);
}

TEST(MetadataDefinitions, RejectsMalformedDefinitionsAndTrailingBytes) {
    // Well-formed by itself, so the cases that use it fail because of their extras. Two trailing
    // bytes are enough here, whereas MTDT skips them.
    const MetadataDefinition oneUnit = Definition(1, "eng", {0, 0x41});
    // With a 4-byte description the true size is 14: 9 falls one short of the head, and 15 reaches
    // one byte past the payload.
    struct Case {
        const char* name;
        std::vector<MetadataDefinition> definitions;
        ListExtras extras;
    } const cases[] = {
        {"two trailing bytes", {oneUnit}, {std::nullopt, {0, 0}}},
        {"size below the head", {WithSize(Definition(1, "eng", ByteVector(4, 0)), 9)}, {}},
        {"size past the payload", {WithSize(Definition(1, "eng", ByteVector(4, 0)), 15)}, {}},
        {"more definitions counted than present", {oneUnit}, {2, {}}},
        {"count 0xFFFF", {}, {0xFFFF, {}}},
    };
    for (const Case& c : cases) {
        TarnWriter w;
        WriteMtdf(w, c.definitions, c.extras);
        MtdfAtom mtdf;
        EXPECT_EQ(ParseAt(mtdf, w, kAtomHeaderSize).result, kResultMtdf) << c.name;
    }
}

// A definition claiming more description than its 32 bytes, in a payload that holds it all.
TEST(MetadataDefinitions, OversizedDescriptionIsNeverCopied) {
    TarnWriter w;
    WriteMtdf(w, {Definition(1, "eng", ByteVector(64, 0x7E))});
    MtdfAtom mtdf;
    EXPECT_EQ(ParseAt(mtdf, w, kAtomHeaderSize).result, kResultMtdf);
    // The definition is already in the list when its description is refused, so it can be
    // inspected after the failure. Its 32 bytes must still be zero: not even the part that would
    // fit is copied.
    ASSERT_EQ(mtdf.definitions->Count(), 1u);
    const MtdfAtom::Definition* parsed = mtdf.definitions->Get(0);
    EXPECT_EQ(ByteVector(parsed->description, parsed->description + 32), ByteVector(32, 0));
}

}  // namespace
}  // namespace TARN
