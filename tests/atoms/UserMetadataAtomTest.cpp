// The user-metadata atom USMT and its sample index MTSM (MTHD, MDST).
#include <gtest/gtest.h>

#include "atoms/TarnAtoms.h"
#include "authoring/TarnAtomWriter.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/AtomParsing.h"

namespace TARN {
namespace {

using test::ParseAt;
using test::ParseOutcome;

// Every value differs from its neighbours, so a field parsed into the wrong member shows up. The
// three members of UserMetadata come back as mtdf, mtdt and mtsm.
TEST(UserMetadataAtom, ParsesDefinitionsRecordsAndSampleIndex) {
    UserMetadata metadata;
    metadata.definitions =
        std::vector<MetadataDefinition>{Definition(0x8001, "eng", Utf16Bytes("x"))};
    metadata.records = std::vector<MetadataRecord>{TextRecord(1, "eng", "Title")};
    // The first three numbers return as value1, value2 and id. The second sample starts where the
    // first ends: 24 + 100 = 124.
    metadata.sampleIndex = SampleIndex{3, 4, 7, {{1, 24, 100}, {2, 124, 50}}};
    TarnWriter w;
    WriteUsmt(w, metadata);

    UuidUsmtAtom usmt;
    const ParseOutcome outcome = ParseAt(usmt, w, kUuidHeaderSize);
    ASSERT_EQ(outcome.result, kResultOk);
    // The walk has to stop exactly at the end of what was written, neither short of the last child
    // nor past it.
    EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
    ASSERT_NE(usmt.mtdf, nullptr);
    EXPECT_EQ(usmt.mtdf->definitions->Count(), 1u);
    ASSERT_NE(usmt.mtdt, nullptr);
    EXPECT_EQ(usmt.mtdt->metadataList->Count(), 1u);
    ASSERT_NE(usmt.mtsm, nullptr);
    ASSERT_NE(usmt.mtsm->mthd, nullptr);
    EXPECT_EQ(usmt.mtsm->mthd->value1, 3u);
    EXPECT_EQ(usmt.mtsm->mthd->value2, 4u);
    EXPECT_EQ(usmt.mtsm->mthd->id, 7u);
    ASSERT_NE(usmt.mtsm->mdst, nullptr);
    ASSERT_EQ(usmt.mtsm->mdst->samples->Count(), 2u);
    const MdstAtom::Sample* second = usmt.mtsm->mdst->samples->Get(1);
    EXPECT_EQ(second->value, 2u);
    EXPECT_EQ(second->offset, 124u);
    EXPECT_EQ(second->size, 50u);
}

// A child that was not written stays a null pointer instead of becoming an empty atom, so users of
// the parsed atom must test each of the three before following it.
TEST(UserMetadataAtom, EmptyPayloadHoldsNothing) {
    TarnWriter w;
    WriteUsmt(w, UserMetadata{});
    UuidUsmtAtom usmt;
    EXPECT_EQ(ParseAt(usmt, w, kUuidHeaderSize).result, kResultOk);
    EXPECT_EQ(usmt.mtdf, nullptr);
    EXPECT_EQ(usmt.mtdt, nullptr);
    EXPECT_EQ(usmt.mtsm, nullptr);
}

// The children are written without an enclosing USMT header, so parsing starts at 0. The first
// MTDT has one record and the second has two, which makes entryCount tell which was kept.
TEST(UserMetadataAtom, KeepsTheFirstMtdtAndSkipsUnknownAndLaterChildren) {
    TarnWriter w;
    w.Begin("free").Zeros(5).End();
    WriteMtdt(w, {RawRecord(1, {1})});
    WriteMtdt(w, {RawRecord(1, {1}), RawRecord(1, {2})});
    UuidUsmtAtom usmt;
    const ParseOutcome outcome = ParseAt(usmt, w, 0);
    ASSERT_EQ(outcome.result, kResultOk);
    // The MTDT that is not kept is still stepped over in full, so the walk reaches the end of the
    // data.
    EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
    ASSERT_NE(usmt.mtdt, nullptr);
    EXPECT_EQ(usmt.mtdt->entryCount, 1);
}

// A child that does not fit ends the walk successfully before anything of it is read.
TEST(UserMetadataAtom, AChildThatDoesNotFitEndsTheWalkUntouched) {
    struct Case {
        const char* name;
        const char* type;
    } const cases[] = {{"MTDT", "MTDT"}, {"unknown child", "abcd"}};
    for (const Case& c : cases) {
        TarnWriter w;
        w.Begin("free").End();
        const size_t secondHeaderEnd = w.Size() + kAtomHeaderSize;
        // The child holds 8 + 2 = 10 bytes but claims 11, one more than remains. With the empty
        // child's 8 bytes before it, its header ends at 16, and that is where the position must
        // stay.
        w.Begin(c.type).U16(0).EndClaiming(8 + 2 + 1);
        UuidUsmtAtom usmt;
        const ParseOutcome outcome = ParseAt(usmt, w, 0);
        EXPECT_EQ(outcome.result, kResultOk) << c.name;
        EXPECT_EQ(outcome.end, static_cast<int64_t>(secondHeaderEnd)) << c.name;
        EXPECT_EQ(usmt.mtdt, nullptr) << c.name;
    }
}

// A bad or truncated child header is reported with the code of the atom that was walking its
// children. A fault inside a child keeps that child's code, so a wrong MTHD comes up through both
// MTSM and USMT as kResultMthd.
TEST(UserMetadataAtom, FailuresCarryTheInnermostCode) {
    struct Case {
        const char* name;
        void (*write)(TarnWriter& w);
        int expected;
    } const cases[] = {
        {"child header size below 8", [](TarnWriter& w) { w.U32(4).Fourcc("MTDT"); }, kResultUsmt},
        {"truncated child header", [](TarnWriter& w) { w.U32(20); }, kResultUsmt},
        {"MTDF with trailing bytes",
         [](TarnWriter& w) {
             // Two zero bytes follow an empty list, so the payload is longer than its entries
             // account for.
             WriteMtdf(w, {}, ListExtras{std::nullopt, {0, 0}});
         },
         kResultMtdf},
        {"MTDT text of no bytes", [](TarnWriter& w) { WriteMtdt(w, {TextRecord(1, "eng", "")}); },
         kResultMtdt},
        {"MTSM header size below 8",
         [](TarnWriter& w) { w.Begin("MTSM").U32(4).Fourcc("MTHD").End(); }, kResultMtsm},
        {"MTHD of 20 bytes",
         [](TarnWriter& w) { w.Begin("MTSM").Begin("MTHD").Zeros(20).End().End(); }, kResultMthd},
    };
    for (const auto& c : cases) {
        TarnWriter w;
        c.write(w);
        UuidUsmtAtom usmt;
        EXPECT_EQ(ParseAt(usmt, w, 0).result, c.expected) << c.name;
    }
}

// Unlike USMT, MTSM handles a child that runs past its end and only then stops.
TEST(SampleIndexAtom, ParsesAChildThatRunsPastTheEndThenStops) {
    TarnWriter w;
    w.Begin("MTSM");
    WriteMthd(w, 1, 2, 3);
    WriteMdst(w, {{0, 24, 10}});
    w.End();
    MtsmAtom mtsm;
    // The MTSM payload is really 32 bytes of MTHD plus 36 of MDST, 68 in all. Passing 40 ends it
    // right after the MDST header, leaving that atom's 28 payload bytes outside.
    const uint32_t upToMdstHeader = 8 + 24 + 8;
    const ParseOutcome outcome = ParseAt(mtsm, w, kAtomHeaderSize, upToMdstHeader);
    EXPECT_EQ(outcome.result, kResultOk);
    EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
    ASSERT_NE(mtsm.mdst, nullptr);
    EXPECT_EQ(mtsm.mdst->samples->Count(), 1u);
}

TEST(SampleIndexAtom, WithoutMthdOrMdstLeavesThatFieldNull) {
    TarnWriter onlyMdst;
    onlyMdst.Begin("MTSM");
    // The last End closes the MTSM opened above, not the MDST.
    WriteMdst(onlyMdst, {}).End();
    MtsmAtom mtsm;
    ASSERT_EQ(ParseAt(mtsm, onlyMdst, kAtomHeaderSize).result, kResultOk);
    EXPECT_EQ(mtsm.mthd, nullptr);
    EXPECT_NE(mtsm.mdst, nullptr);

    TarnWriter onlyMthd;
    onlyMthd.Begin("MTSM");
    WriteMthd(onlyMthd, 0, 0, 0).End();
    // The same mtsm is parsed a second time, so the null mdst below also shows that a parse clears
    // what the previous one had set.
    ASSERT_EQ(ParseAt(mtsm, onlyMthd, kAtomHeaderSize).result, kResultOk);
    EXPECT_NE(mtsm.mthd, nullptr);
    EXPECT_EQ(mtsm.mdst, nullptr);
}

// These sizes exclude the 8-byte header. Both a shorter and a longer payload are refused, so extra
// bytes are not skipped as padding.
TEST(SampleIndexAtom, MthdMustBeExactly24Bytes) {
    for (size_t payload : {20u, 23u, 25u, 28u}) {
        TarnWriter w;
        w.Begin("MTHD").Zeros(payload).End();
        MthdAtom mthd;
        EXPECT_EQ(ParseAt(mthd, w, kAtomHeaderSize).result, kResultMthd) << payload;
    }
}

// The MDST payload must be exactly 8 + 20 per declared sample.
TEST(SampleIndexAtom, MdstSizeMustMatchItsSampleCount) {
    struct Case {
        const char* name;
        uint32_t count;
        size_t entries;   // 20-byte entries written
        size_t trailing;  // bytes after them
        int expected;
    } const cases[] = {
        {"no samples in 8 bytes", 0, 0, 0, kResultOk},
        {"one sample in 28 bytes", 1, 1, 0, kResultOk},
        {"no samples in 28 bytes", 0, 1, 0, kResultMdst},
        {"two samples in 28 bytes", 2, 1, 0, kResultMdst},
        {"one sample and a trailing byte", 1, 1, 1, kResultMdst},
        {"count 0xFFFFFFFF in 28 bytes", 0xFFFFFFFF, 1, 0, kResultMdst},
    };
    for (const Case& c : cases) {
        TarnWriter w;
        // The declared count is set apart from the entries written, so the two can disagree. Two
        // declared samples need 8 + 2 * 20 = 48 bytes, but one entry gives only 28.
        WriteMdst(w, std::vector<SampleEntry>(c.entries),
                  ListExtras{c.count, ByteVector(c.trailing, 0)});
        MdstAtom mdst;
        EXPECT_EQ(ParseAt(mdst, w, kAtomHeaderSize).result, c.expected) << c.name;
        if (c.expected == kResultOk) {
            EXPECT_EQ(mdst.samples->Count(), c.count) << c.name;
        }
    }
    // One byte less than the 8 that precede the samples, so the payload cannot even hold its fixed
    // part.
    TarnWriter tooShort;
    tooShort.Begin("MDST").Zeros(7).End();
    MdstAtom mdst;
    EXPECT_EQ(ParseAt(mdst, tooShort, kAtomHeaderSize).result, kResultMdst);
}

// A count that claims far more samples than a payload that runs past the file.
TEST(SampleIndexAtom, HostileSampleCountAllocatesOnlyWhatTheFileHolds) {
    TarnWriter w;
    WriteMdst(w, std::vector<SampleEntry>(2), ListExtras{0xFFFFFFFF, {}});
    MdstAtom mdst;
    test::AllocationProbe probe;
    EXPECT_EQ(ParseAt(mdst, w, kAtomHeaderSize, 0xFFFFFFF0).result, kResultMdst);
    // Two entries are in the file, and the bound leaves room for one more that was begun when the
    // data ran out.
    EXPECT_LE(mdst.samples->Count(), 3u);
    // Storage reserved from the declared count would need gigabytes, so the list has to grow with
    // the entries actually read.
    EXPECT_LT(probe.largest(), 4096u);
}

}  // namespace
}  // namespace TARN
