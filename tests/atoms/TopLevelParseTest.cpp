// The top-level walk: which atoms it takes and skips, the sizes it accepts, the vendor atoms
// (PROF and MTSD) in the whole parse and PROF alone in the profile-only parse, and windows of
// larger files.
#include <gtest/gtest.h>

#include "atoms/ResultCodes.h"
#include "atoms/TarnMpeg4File.h"
#include "authoring/TarnAtomWriter.h"
#include "authoring/TarnWriter.h"
#include "base/TarnFile.h"
#include "tests/support/AtomParsing.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TestSupport.h"

namespace TARN {
namespace {

using test::ByCaseName;
using test::ParseFile;
using test::ParseOutcome;
using test::TempFile;
using test::TopLevelParse;

// Feeds small hand-built files to TarnMpeg4File and checks the result code along with the ftyp,
// prof and mtsd it keeps. A table of cases covers size fields and headers, and separate tests
// cover duplicates, the profile-only parse, windows and reuse of a tree. No file here has a valid
// moov, so in the whole parse kResultMissingAtom means the walk reached the end without a
// structural error, and kResultTopLevel means a header stopped it. The tree stays filled after
// kResultMissingAtom, which lets the tests inspect what was taken.
TarnWriter Ftyp(const char* brand) {
    TarnWriter w;
    w.Begin("ftyp").Fourcc(brand).U32(0).Fourcc("isom").End();
    return w;
}

// The value marks a profile, so a test with two of them can tell which one was kept.
ProfContents ProfWithValue(uint32_t value) {
    ProfContents contents;
    contents.fprfValue = value;
    return contents;
}

struct TopLevelCase {
    const char* name;
    TarnWriter file;
    int result;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TopLevelCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const TopLevelCase& c, std::ostream* os) { *os << c.name; }

class TopLevelWalk : public ::testing::TestWithParam<TopLevelCase> {};

TEST_P(TopLevelWalk, Result) {
    TarnMpeg4File tree;
    EXPECT_EQ(ParseFile(tree, GetParam().file).result, GetParam().result);
}

TopLevelCase Case(const char* name, TarnWriter w, int result) { return {name, w, result}; }

// A size field of 1 means a 64-bit size follows the type, making the header 4 + 4 + 8 = 16 bytes.
// So 16 is the smallest valid large size, 15 is below its own header, and 17 runs one byte past a
// 16-byte file. Skipped atoms may use sizes 0 and 1, but a moov, first ftyp, mfra, PROF or MTSD
// may not. A 32-bit size that runs past the file is tolerated for ftyp and free, and the walk then
// just ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, TopLevelWalk,
    ::testing::Values(
        Case("EmptyFile", TarnWriter(), kResultMissingAtom),
        Case("OnlyFtyp", Ftyp("isom"), kResultMissingAtom),
        Case("SizeFieldOfFour", TarnWriter().U32(4).Fourcc("free").Zeros(8), kResultTopLevel),
        // Skipped atoms may run to the end of the file or carry a 64-bit size.
        Case("SizeFieldZero", TarnWriter().U32(0).Fourcc("mdat").Zeros(8), kResultMissingAtom),
        Case("SizeFieldZeroOfAHeaderOnly", TarnWriter().U32(0).Fourcc("free"), kResultMissingAtom),
        Case("SizeFieldOne", TarnWriter().U32(1).Fourcc("mdat").U64(16), kResultMissingAtom),
        Case("SizeFieldOneThenMore",
             TarnWriter().U32(1).Fourcc("mdat").U64(20).Zeros(4).Append(Ftyp("QTRB")),
             kResultMissingAtom),
        Case("SizeFieldOneOfAnUnknownUuid", TarnWriter().U32(1).Fourcc("uuid").U64(36).Zeros(20),
             kResultMissingAtom),
        Case("LargeSizeBelowItsHeader", TarnWriter().U32(1).Fourcc("mdat").U64(15),
             kResultTopLevel),
        Case("LargeSizePastTheFile", TarnWriter().U32(1).Fourcc("mdat").U64(17), kResultTopLevel),
        Case("LargeSizeCut", TarnWriter().U32(1).Fourcc("mdat").U32(0), kResultTopLevel),
        // The atoms the walk parses keep their 32-bit header.
        Case("LargeMoov", TarnWriter().U32(1).Fourcc("moov").U64(16), kResultTopLevel),
        Case("MoovToTheEnd", TarnWriter().U32(0).Fourcc("moov"), kResultTopLevel),
        Case("LargeFtyp", TarnWriter().U32(1).Fourcc("ftyp").U64(24).Fourcc("isom").U32(0),
             kResultTopLevel),
        Case("LargeMfra", TarnWriter().U32(1).Fourcc("mfra").U64(16), kResultTopLevel),
        Case("LargeProf",
             TarnWriter().U32(1).Fourcc("uuid").U64(32).Bytes(kProfUuid.data(), kProfUuid.size()),
             kResultTopLevel),
        Case("MtsdToTheEnd",
             TarnWriter().U32(0).Fourcc("uuid").Bytes(kMtsdUuid.data(), kMtsdUuid.size()),
             kResultTopLevel),
        Case("LargeSecondFtypIsSkipped",
             Ftyp("isom").U32(1).Fourcc("ftyp").U64(24).Fourcc("isom").U32(0), kResultMissingAtom),
        Case("TruncatedHeader", TarnWriter().U32(8).Bytes({'f', 'r'}), kResultTopLevel),
        Case("FtypOfThreeBytes", TarnWriter().Begin("ftyp").Bytes({'Q', 'T', 'R'}).End(),
             kResultFtyp),
        Case("FtypRunsPastTheFile", TarnWriter().Begin("ftyp").Fourcc("isom").EndClaiming(100),
             kResultMissingAtom),
        Case("SkippedAtomRunsPastTheFile", Ftyp("isom").Begin("free").Zeros(4).EndClaiming(112),
             kResultMissingAtom),
        Case("UuidWithoutItsExtendedType", TarnWriter().Begin("uuid").Zeros(4).End(),
             kResultTopLevel),
        Case("UuidShorterThanItsExtendedType",
             TarnWriter().Begin("uuid").Zeros(4).End().Begin("free").Zeros(30).End(),
             kResultTopLevel),
        Case("UnknownUuidIsSkipped",
             TarnWriter().BeginUuid(kMtsdUuid).End().Begin("uuid").Zeros(16).End(),
             kResultMissingAtom)),
    ByCaseName());

TEST(TopLevelWalk, KeepsTheFirstFtyp) {
    TarnWriter w = Ftyp("QTRB");
    w.Append(Ftyp("isom"));
    TarnMpeg4File tree;
    EXPECT_EQ(ParseFile(tree, w).result, kResultMissingAtom);
    ASSERT_NE(tree.ftyp, nullptr);
    // The brand is compared as four bytes, without relying on a terminator.
    EXPECT_EQ(std::memcmp(tree.ftyp->majorBrand, "QTRB", 4), 0);
}

// Without a moov the walk ends with the missing-atom code after taking PROF and MTSD.
TEST(TopLevelWalk, TakesTheFirstProfAndMtsdAndSkipsLaterOnes) {
    TarnWriter w = Ftyp("isom");
    WriteProf(w, ProfWithValue(1));
    // Taken before the MTSD is written, so it is the position of the atom's header and not of its
    // payload.
    const size_t mtsdStart = w.Size();
    WriteMtsd(w, {{1, 2, 3}});
    WriteProf(w, ProfWithValue(2));
    WriteMtsd(w, {});

    TarnMpeg4File root;
    EXPECT_EQ(ParseFile(root, w).result, kResultMissingAtom);
    ASSERT_NE(root.prof, nullptr);
    // The second PROF carries 2, so 1 shows that it did not replace the first.
    EXPECT_EQ(root.prof->fprf->value, 1u);
    ASSERT_NE(root.mtsd, nullptr);
    EXPECT_EQ(root.mtsd->offset, static_cast<int64_t>(mtsdStart));
    ASSERT_NE(root.ftyp, nullptr);
}

TEST(TopLevelWalk, AUuidThatOnlyStartsWithProfIsSkipped) {
    ExtendedType almost = kProfUuid;
    // The first four bytes still match kProfUuid, so a comparison of those alone would take the
    // atom for a profile.
    almost[4] ^= 1;
    TarnWriter w;
    w.BeginUuid(almost).U32(0).End();  // as a profile this payload would fail

    TarnMpeg4File root;
    EXPECT_EQ(ParseFile(root, w).result, kResultMissingAtom);
    EXPECT_EQ(root.prof, nullptr);
}

TEST(TopLevelWalk, AFailedProfFailsBothParsesWithItsCode) {
    TarnWriter w = Ftyp("isom");
    BeginProf(w, 2);
    WriteFprf(w, 0);
    // The header is honest about its 40 bytes, so the container accepts it and the VPRF itself
    // fails on its size. That code passes unchanged through the PROF and the walk.
    w.Begin("VPRF").Zeros(40).End();
    w.End();

    TarnMpeg4File root;
    EXPECT_EQ(ParseFile(root, w).result, kResultVprf);
    EXPECT_EQ(ParseFile(root, w, TopLevelParse::kProfileOnly).result, kResultVprf);
}

TEST(TopLevelWalk, ProfileOnlyParseReadsNothingAfterTheProf) {
    TarnWriter w;
    w.Begin("moov").Zeros(12).End();  // not a valid movie: only its header is read
    WriteProf(w, ProfWithValue(7));
    const size_t profEnd = w.Size();
    WriteMtsd(w, {});
    w.U32(4).Fourcc("junk");  // a header that would fail the walk

    TarnMpeg4File root;
    const ParseOutcome parsed = ParseFile(root, w, TopLevelParse::kProfileOnly);
    EXPECT_EQ(parsed.result, kResultOk);
    // The end position shows that the parse stopped right behind the PROF, before the MTSD and the
    // bad header.
    EXPECT_EQ(parsed.end, static_cast<int64_t>(profEnd));
    ASSERT_NE(root.prof, nullptr);
    EXPECT_EQ(root.prof->fprf->value, 7u);
    EXPECT_EQ(root.mtsd, nullptr);
}

TEST(TopLevelWalk, ProfileOnlyParseWithoutProfIsMissingAtom) {
    TarnWriter w = Ftyp("isom");
    // An MTSD does not stand in for the profile: this parse neither stops at it nor succeeds
    // because of it.
    WriteMtsd(w, {});
    TarnMpeg4File root;
    EXPECT_EQ(ParseFile(root, w, TopLevelParse::kProfileOnly).result, kResultMissingAtom);
    EXPECT_EQ(root.prof, nullptr);
}

TEST(TopLevelWalk, ReadsTheWindowOnly) {
    // An ftyp inside the window, followed by bytes outside it that would fail the walk.
    TarnWriter w = Ftyp("QTRB");
    // Measured before the bad header is appended, so the window ends exactly after the ftyp.
    const size_t windowLength = w.Size();
    w.U32(4).Fourcc("bad!");
    TempFile file(w, 1000);
    TarnFile reader(file.fd(), 1000, static_cast<int64_t>(windowLength));
    TarnMpeg4File tree;
    EXPECT_EQ(tree.Parse(&reader, reader.GetFileSize()), kResultMissingAtom);
    ASSERT_NE(tree.ftyp, nullptr);

    // With a length of -1 the reader goes on to the end of the file. The walk now meets the header
    // whose size field is 4, which shows that the window's length was what kept it out before.
    TarnFile whole(file.fd(), 1000, -1);
    EXPECT_EQ(tree.Parse(&whole, whole.GetFileSize()), kResultTopLevel);
}

// In a window of a larger file the MTSD offset counts from the window's start.
TEST(TopLevelWalk, MtsdOffsetCountsFromTheWindowStart) {
    TarnWriter w;
    WriteProf(w, ProfContents{});
    // The PROF in front makes this offset non-zero, so an offset counted from the MTSD itself
    // would not pass.
    const size_t mtsdStart = w.Size();
    WriteMtsd(w, {{9, 9}});
    TempFile temp(w, 1000, 50);
    TarnFile file(temp.fd(), 1000, static_cast<int64_t>(w.Size()));

    TarnMpeg4File root;
    EXPECT_EQ(root.Parse(&file, file.GetFileSize()), kResultMissingAtom);
    ASSERT_NE(root.mtsd, nullptr);
    // A position in the underlying file would be larger by 1000, the start of the window.
    EXPECT_EQ(root.mtsd->offset, static_cast<int64_t>(mtsdStart));
}

TEST(TopLevelWalk, ParseStartsFromAnEmptyTree) {
    TarnMpeg4File tree;
    EXPECT_EQ(ParseFile(tree, Ftyp("isom")).result, kResultMissingAtom);
    ASSERT_NE(tree.ftyp, nullptr);
    // The same tree is parsed again from an empty file, so a pointer that survived from the first
    // parse would show in the next check.
    EXPECT_EQ(ParseFile(tree, TarnWriter()).result, kResultMissingAtom);
    EXPECT_EQ(tree.ftyp, nullptr);
}

}  // namespace
}  // namespace TARN
