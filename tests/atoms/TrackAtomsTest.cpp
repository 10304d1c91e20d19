// trak and its track header, media atoms and sample descriptions.
#include <gtest/gtest.h>

#include "atoms/StandardAtoms.h"
#include "atoms/TarnAtoms.h"
#include "authoring/StandardAtomWriter.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/AtomParsing.h"

namespace TARN {
namespace {

using test::ParseAt;
using test::ParseOutcome;

// Bytes laid out by hand, every field distinct and every reserved byte non-zero, so a field read
// at the wrong offset or width, or a reserved span read as a field, shows.
TEST(TrackHeader, ReadsEveryFieldFromItsOffset) {
    // Version 1 widens the two times and the duration to 64 bits and leaves the other fields as
    // they are. Everything after the times therefore moves by 8 bytes, and everything after the
    // duration by 12.
    for (const uint8_t version : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(static_cast<int>(version));
        const bool v1 = version == 1;
        TarnWriter w;
        w.BeginFull("tkhd", version, 0x000F03);
        if (v1) {
            w.U64(0x0102030405060708ull).U64(0x1112131415161718ull);
        } else {
            w.U32(0x01020304).U32(0x11121314);
        }
        // The track ID is followed by a reserved word, which lies between it and the duration.
        w.U32(0x21222324).U32(0xEEEEEEEE);
        if (v1) {
            w.U64(0x3132333435363738ull);
        } else {
            w.U32(0x31323334);
        }
        // Two reserved words, then the layer, alternate group, volume and a reserved half-word.
        // 0xFFFE is -2 when read as signed 16 bits, so an unsigned read of the layer would fail.
        w.U32(0xEEEEEEEE).U32(0xEEEEEEEE).U16(0xFFFE).U16(0x0042).U16(0x0100).U16(0xEEEE);
        for (uint8_t i = 0; i < 36; ++i) w.U8(static_cast<uint8_t>(0xA0 + i));
        // Width and height are 16.16 fixed point: 0x0140 is 320 and 0x00F0 is 240. The parsed
        // fields keep the raw fixed-point value.
        w.U32(0x01400000).U32(0x00F00000).End();
        // Checks the layout written above before it is used to judge the parser. Version 0 has 84
        // payload bytes, and version 1 adds 4 for each of its three widened fields: 84 + 12 = 96.
        ASSERT_EQ(w.Size(), kAtomHeaderSize + (v1 ? 96u : 84u));

        TkhdAtom tkhd;
        const ParseOutcome outcome = ParseAt(tkhd, w, kAtomHeaderSize);
        ASSERT_EQ(outcome.result, kResultOk);
        EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
        EXPECT_EQ(tkhd.version, version);
        EXPECT_EQ(tkhd.flags, 0x000F03u);
        EXPECT_EQ(tkhd.creationTime, v1 ? 0x0102030405060708ull : 0x01020304ull);
        EXPECT_EQ(tkhd.modificationTime, v1 ? 0x1112131415161718ull : 0x11121314ull);
        // The 32-bit copies are filled from version 0 only and stay 0 for version 1, while the
        // 64-bit fields hold the value in both versions.
        EXPECT_EQ(tkhd.creationTime32, v1 ? 0u : 0x01020304u);
        EXPECT_EQ(tkhd.modificationTime32, v1 ? 0u : 0x11121314u);
        EXPECT_EQ(tkhd.trackId, 0x21222324u);
        EXPECT_EQ(tkhd.duration, v1 ? 0x3132333435363738ull : 0x31323334ull);
        EXPECT_EQ(tkhd.duration32, v1 ? 0u : 0x31323334u);
        EXPECT_EQ(tkhd.layer, -2);
        EXPECT_EQ(tkhd.alternateGroup, 0x42);
        EXPECT_EQ(tkhd.volume, 0x0100);
        EXPECT_EQ(tkhd.matrix[0], 0xA0);
        EXPECT_EQ(tkhd.matrix[35], 0xA0 + 35);
        EXPECT_EQ(tkhd.width, 0x01400000u);
        EXPECT_EQ(tkhd.height, 0x00F00000u);
    }
}

TEST(MediaHeader, ReadsEveryFieldFromItsOffset) {
    for (const uint8_t version : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(static_cast<int>(version));
        const bool v1 = version == 1;
        TarnWriter w;
        w.BeginFull("mdhd", version, 0x000102);
        if (v1) {
            w.U64(0x0102030405060708ull).U64(0x1112131415161718ull).U32(44100);
            w.U64(0x3132333435363738ull);
        } else {
            w.U32(0x01020304).U32(0x11121314).U32(44100).U32(0x31323334);
        }
        // Three 5-bit letters, each stored as its ASCII code minus 0x60: 0x15C7 splits into 5, 14
        // and 7, which are e, n and g.
        w.U16(0x15C7).U16(0x5A5A).End();  // "eng"
        // Version 0 takes 4 + 4 + 4 + 4 + 4 + 2 + 2 = 24 bytes. The two times and the duration add
        // 12 in version 1.
        ASSERT_EQ(w.Size(), kAtomHeaderSize + (v1 ? 36u : 24u));

        MdhdAtom mdhd;
        const ParseOutcome outcome = ParseAt(mdhd, w, kAtomHeaderSize);
        ASSERT_EQ(outcome.result, kResultOk);
        EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
        EXPECT_EQ(mdhd.flags, 0x000102u);
        EXPECT_EQ(mdhd.creationTime, v1 ? 0x0102030405060708ull : 0x01020304ull);
        EXPECT_EQ(mdhd.modificationTime, v1 ? 0x1112131415161718ull : 0x11121314ull);
        EXPECT_EQ(mdhd.creationTime32, v1 ? 0u : 0x01020304u);
        EXPECT_EQ(mdhd.modificationTime32, v1 ? 0u : 0x11121314u);
        EXPECT_EQ(mdhd.timescale, 44100u);
        EXPECT_EQ(mdhd.duration, v1 ? 0x3132333435363738ull : 0x31323334ull);
        EXPECT_EQ(mdhd.packedLanguage, 0x15C7u);
        EXPECT_STREQ(mdhd.language.Code(), "eng");
        EXPECT_EQ(mdhd.preDefined, 0x5A5Au);
    }
}

TEST(MediaHeader, DecodesTheLanguageAndIgnoresThePadBit) {
    // Both values hold 21, 14 and 4, the letters u, n and d. The second also has the top bit set,
    // which belongs to no letter.
    const uint16_t packed[] = {0x55C4, 0xD5C4};
    for (uint16_t value : packed) {
        TarnWriter w;
        w.BeginFull("mdhd", 0, 0).Zeros(8).U32(1000).U32(0).U16(value).U16(0).End();
        MdhdAtom mdhd;
        ASSERT_EQ(ParseAt(mdhd, w, kAtomHeaderSize).result, kResultOk);
        // The raw field keeps the pad bit; only the decoded language ignores it.
        EXPECT_EQ(mdhd.packedLanguage, value);
        EXPECT_STREQ(mdhd.language.Code(), "und");
    }
}

// QuickTime media headers hold Macintosh language codes, all below 0x400, or 0x7FFF for an
// unspecified language; every packed ISO code is 0x400 or more and decodes as before.
TEST(MediaHeader, MapsMacintoshLanguageCodesToIsoCodes) {
    // The rows sit on both sides of the limits. 0x3FF is still a Macintosh code and has no
    // language here, while 0x400 is the first packed value: its letters are 1, 0 and 0, giving 'a'
    // and two backquotes, since 0x60 + 0 is a backquote. Codes 19 and 33 both map to Chinese, so
    // the mapping cannot be reversed; packedLanguage keeps the original number.
    const struct {
        uint16_t field;
        const char* language;
    } cases[] = {
        {0, "eng"},      {1, "fra"},      {2, "deu"},
        {11, "jpn"},     {19, "zho"},     {33, "zho"},
        {94, "epo"},     {95, "und"},     {127, "und"},
        {128, "cym"},    {151, "nno"},    {152, "und"},
        {0x3FF, "und"},  {0x7FFF, "und"}, {0x400, "a``"},
        {0x15C7, "eng"}, {0x1A41, "fra"}, {0x8000 | 0x15C7, "eng"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        TarnWriter w;
        w.BeginFull("mdhd", 0, 0).Zeros(8).U32(1000).U32(0).U16(c.field).U16(0).End();
        MdhdAtom mdhd;
        ASSERT_EQ(ParseAt(mdhd, w, kAtomHeaderSize).result, kResultOk);
        EXPECT_EQ(mdhd.packedLanguage, c.field);
        EXPECT_STREQ(mdhd.language.Code(), c.language);
    }
}

TEST(HandlerAtom, NameTakesTheBytesAfterTheFixedFields) {
    // The fixed fields take 24 bytes and the name is UTF-16, so what follows must be an even
    // number of bytes. For example, 38 - 24 = 14 bytes make 7 units, while 25 leaves a single byte
    // and fails.
    struct Case {
        const char* name;
        ByteVector nameBytes;
        uint32_t payloadSize;
        int result;
        uint32_t nameUnits;  // 0: no name
    } const cases[] = {
        {"24 bytes: no name", {}, 24, kResultOk, 0},
        {"23 bytes", {}, 23, kResultHdlr, 0},
        {"25 bytes: a single name byte", {'x'}, 25, kResultHdlr, 0},
        {"26 bytes: one unit", {0, 'x'}, 26, kResultOk, 1},
        {"a longer name", Utf16Bytes("Handler"), 38, kResultOk, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarnWriter atom;
        WriteHdlr(atom, "soun", c.nameBytes);
        // WriteHdlr produces at least the 24 fixed bytes, so the 23-byte case depends on the size
        // being set here.
        const TarnWriter w = WithPayloadSize(atom, c.payloadSize);
        HdlrAtom hdlr;
        const ParseOutcome outcome = ParseAt(hdlr, w, kAtomHeaderSize);
        ASSERT_EQ(outcome.result, c.result);
        // After a failure the end position and the fields are not checked.
        if (c.result != kResultOk) continue;
        EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
        EXPECT_EQ(hdlr.handlerType, 0x736F756Eu);
        // A payload that ends with the fixed fields leaves the name null; it does not become an
        // empty string.
        if (c.nameUnits == 0) {
            EXPECT_EQ(hdlr.name, nullptr);
        } else {
            ASSERT_NE(hdlr.name, nullptr);
            EXPECT_EQ(hdlr.name->Len(), c.nameUnits);
        }
    }
}

TEST(HandlerAtom, ANameLargerThanTheFileFailsBeforeAllocating) {
    TarnWriter w;
    WriteHdlr(w, "vide", Utf16Bytes("ab"));
    HdlrAtom hdlr;
    // Set up after the atom is written, so that building the test data does not count.
    test::AllocationProbe probe;
    // The claimed payload leaves 0x7FFFFFF0 bytes for a name of which 4 exist. The number is even,
    // so the parse cannot fail merely because of an odd length. The name has to be checked against
    // the file before a buffer is allocated for it.
    EXPECT_EQ(ParseAt(hdlr, w, kAtomHeaderSize, 24 + 0x7FFFFFF0u).result, kResultHdlr);
    EXPECT_LT(probe.largest(), 4096u);
    EXPECT_EQ(hdlr.name, nullptr);
}

TEST(TrakAtom, KeepsTheFirstOfEachChildAndSkipsTheRest) {
    // The first track header has ID 1 and the first metadata has a record. The later duplicates
    // have ID 2 and no records, so the checks below can tell which of them was kept.
    TrackSpec plan = AudioTrack(1);
    UserMetadata metadata;
    metadata.records = std::vector<MetadataRecord>{TextRecord(1, "eng", "t")};
    plan.usmt = metadata;
    TarnWriter extra;
    WriteTkhd(extra, AudioTrack(2));
    extra.Begin("uuid")
        .Bytes(kMtsdUuid.data(), kMtsdUuid.size())
        .Zeros(5)
        .End();  // another uuid type
    WriteUsmt(extra, UserMetadata{});
    plan.extraChildren = extra.Data();
    TarnWriter w;
    WriteTrak(w, plan);

    TrakAtom trak;
    const ParseOutcome outcome = ParseAt(trak, w, kAtomHeaderSize);
    ASSERT_EQ(outcome.result, kResultOk);
    // The duplicates and the foreign uuid atom are stepped over by their sizes, so the parse still
    // ends at the end of the trak.
    EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
    EXPECT_EQ(trak.tkhd->trackId, 1u);
    ASSERT_NE(trak.mdia, nullptr);
    ASSERT_NE(trak.usmt, nullptr);
    EXPECT_NE(trak.usmt->mtdt, nullptr);
}

TEST(TrakAtom, WithOnlyATrackHeaderHasNoMediaAndNoMetadata) {
    TarnWriter w;
    w.Begin("trak");
    WriteTkhd(w, AudioTrack(4));
    w.End();
    TrakAtom trak;
    ASSERT_EQ(ParseAt(trak, w, kAtomHeaderSize).result, kResultOk);
    ASSERT_NE(trak.tkhd, nullptr);
    // A missing mdia or usmt is no error for the trak. Code that uses the tree has to test these
    // pointers for null.
    EXPECT_EQ(trak.mdia, nullptr);
    EXPECT_EQ(trak.usmt, nullptr);
}

TEST(MediaAtom, KeepsTheFirstMediaHeader) {
    TrackSpec first = AudioTrack(1);
    // The differing timescales show which of the two headers was kept.
    first.mediaTimescale = 1000;
    TrackSpec second = AudioTrack(1);
    second.mediaTimescale = 2000;
    TarnWriter w;
    w.Begin("mdia");
    WriteMdhd(w, first);
    WriteMdhd(w, second);
    WriteHdlr(w, "soun", {});
    w.End();
    MdiaAtom mdia;
    const ParseOutcome outcome = ParseAt(mdia, w, kAtomHeaderSize);
    ASSERT_EQ(outcome.result, kResultOk);
    EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
    EXPECT_EQ(mdia.mdhd->timescale, 1000u);
    EXPECT_NE(mdia.hdlr, nullptr);
    // The missing minf leaves a null pointer and does not fail the mdia.
    EXPECT_EQ(mdia.minf, nullptr);
}

// A child header with a size field below 8 fails the container it stands in.
TEST(TrackContainers, ABadChildHeaderFailsWithTheContainersCode) {
    // A size of 4 cannot even cover the 8-byte header that holds it, so the walk has no valid
    // position for the next child.
    const TarnWriter bad = TarnWriter().U32(4).Fourcc("free");
    TarnWriter trak = TarnWriter().Begin("trak").Append(bad).End();
    TarnWriter mdia = TarnWriter().Begin("mdia").Append(bad).End();
    TarnWriter minf = TarnWriter().Begin("minf").Append(bad).End();
    TarnWriter stbl = TarnWriter().Begin("stbl").Append(bad).End();
    TrakAtom trakAtom;
    MdiaAtom mdiaAtom;
    MinfAtom minfAtom;
    StblAtom stblAtom;
    EXPECT_EQ(ParseAt(trakAtom, trak, kAtomHeaderSize).result, kResultTrak);
    EXPECT_EQ(ParseAt(mdiaAtom, mdia, kAtomHeaderSize).result, kResultMdia);
    EXPECT_EQ(ParseAt(minfAtom, minf, kAtomHeaderSize).result, kResultMinf);
    EXPECT_EQ(ParseAt(stblAtom, stbl, kAtomHeaderSize).result, kResultStbl);
}

TEST(SampleDescriptions, HoldsOnlyTheAudioEntries) {
    // An entry of a type other than mp4a, with the 78 bytes of fixed fields that a visual sample
    // entry has after its header.
    const ByteVector video = TarnWriter().Begin("mp4v").Zeros(78).End().Data();
    // Its channel count of 6 differs from the default entry's 2, so the order of the two entries
    // can be checked. It also has no esds, which must not fail the entry.
    Mp4aSpec six;
    six.channelCount = 6;
    six.esds = std::nullopt;
    struct Case {
        const char* name;
        std::vector<ByteVector> other;
        std::vector<Mp4aSpec> audio;
        std::vector<uint32_t> channels;
    } const cases[] = {
        {"a video entry only", {video}, {}, {}},
        {"a video entry, then an audio entry", {video}, {Mp4aSpec{}}, {2}},
        {"two audio entries", {}, {Mp4aSpec{}, six}, {2, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackSpec plan;
        plan.otherSampleEntries = c.other;
        plan.audio = c.audio;
        TarnWriter w;
        WriteStsd(w, plan);
        StsdAtom stsd;
        const ParseOutcome outcome = ParseAt(stsd, w, kAtomHeaderSize);
        ASSERT_EQ(outcome.result, kResultOk);
        EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
        // entryCount is the number stored in the file, video included, while entries holds only
        // the audio ones. With one video and one audio entry they are 2 and 1, so entryCount must
        // not be used as a bound for indexing entries.
        EXPECT_EQ(stsd.entryCount, c.other.size() + c.audio.size());
        ASSERT_EQ(stsd.entries.size(), c.channels.size());
        for (size_t i = 0; i < c.channels.size(); ++i) {
            // The list hands out the base type, and the cast is valid only for an MP4 audio entry.
            // The type is checked right after it.
            const auto* entry = static_cast<StsdAtom::MP4AudioSampleEntry*>(stsd.entries[i]);
            EXPECT_EQ(entry->type, StsdAtom::SampleEntry::TYPE_MP4_AUDIO);
            EXPECT_EQ(entry->channelCount, c.channels[i]);
        }
    }
}

TEST(SampleDescriptions, AnEntryCountOfZeroReadsNoEntryHeader) {
    TarnWriter w;
    // The size field of 4 would fail the parse if it were read as an entry header, so success
    // shows that the count of 0 was obeyed.
    w.BeginFull("stsd", 0, 0).U32(0).U32(4).Fourcc("junk").End();
    StsdAtom stsd;
    const ParseOutcome outcome = ParseAt(stsd, w, kAtomHeaderSize);
    EXPECT_EQ(outcome.result, kResultOk);
    // The parse stops after the 4 bytes of version and flags and the 4 bytes of count. Unlike the
    // profile atom, it leaves the unread rest of its payload to the caller.
    EXPECT_EQ(outcome.end, static_cast<int64_t>(kAtomHeaderSize + 8));
    EXPECT_TRUE(stsd.entries.isEmpty());
}

// The count drives the walk, but nothing is allocated for entries the file does not hold.
TEST(SampleDescriptions, ACountBeyondTheFileFailsWithoutAllocatingForIt) {
    TarnWriter w;
    w.BeginFull("stsd", 0, 0).U32(0xFFFFFFFF);
    WriteMp4aEntry(w, Mp4aSpec{});
    w.End();
    StsdAtom stsd;
    test::AllocationProbe probe;
    EXPECT_EQ(ParseAt(stsd, w, kAtomHeaderSize).result, kResultStsd);
    // The one entry that is present was parsed before the failure and stays in the list, so a
    // failed parse does not mean an empty one.
    EXPECT_EQ(stsd.entries.size(), 1u);
    // Room reserved for 0xFFFFFFFF entries up front would far exceed this limit; the list has to
    // grow only as entries are read.
    EXPECT_LT(probe.largest(), 4096u);
}

}  // namespace
}  // namespace TARN
