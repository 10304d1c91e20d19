// The vendor atoms in the top-level walk: PROF and MTSD in the full parse, PROF alone in the
// profile-only parse.
#include <gtest/gtest.h>

#include "atoms/TarnMpeg4File.h"
#include "authoring/TarnAtomWriter.h"
#include "tests/support/TestSupport.h"

namespace TARN {
namespace {

using test::TempFile;

TarnWriter& WriteFtyp(TarnWriter& w) { return w.Begin("ftyp").Fourcc("isom").U32(0).End(); }

ProfContents ProfWithValue(uint32_t value) {
    ProfContents contents;
    contents.fprfValue = value;
    return contents;
}

struct Parsed {
    int result;
    int64_t end;
};

Parsed ParseFile(TarnMpeg4File& root, const TarnWriter& w, bool profOnly = false) {
    TempFile temp(w);
    TarnFile file;
    if (!file.Open(temp.c_str())) return {-12345, -1};
    const int64_t size = file.GetFileSize();
    const int result = profOnly ? root.ParseProfOnly(&file, size) : root.Parse(&file, size);
    return {result, file.Tell()};
}

// Without a moov the walk ends with the missing-atom code after taking PROF and MTSD.
TEST(TarnTopLevel, TakesTheFirstProfAndMtsdAndSkipsLaterOnes) {
    TarnWriter w;
    WriteFtyp(w);
    WriteProf(w, ProfWithValue(1));
    const size_t mtsdStart = w.Size();
    WriteMtsd(w, {{1, 2, 3}});
    WriteProf(w, ProfWithValue(2));
    WriteMtsd(w, {});

    TarnMpeg4File root;
    EXPECT_EQ(ParseFile(root, w).result, kResultMissingAtom);
    ASSERT_NE(root.prof, nullptr);
    EXPECT_EQ(root.prof->fprf->value, 1u);
    ASSERT_NE(root.mtsd, nullptr);
    EXPECT_EQ(root.mtsd->offset, static_cast<int64_t>(mtsdStart));
    ASSERT_NE(root.ftyp, nullptr);
}

TEST(TarnTopLevel, AUuidThatOnlyStartsWithProfIsSkipped) {
    ExtendedType almost = kProfUuid;
    almost[4] ^= 1;
    TarnWriter w;
    w.BeginUuid(almost).U32(0).End();  // as a profile this payload would fail

    TarnMpeg4File root;
    EXPECT_EQ(ParseFile(root, w).result, kResultMissingAtom);
    EXPECT_EQ(root.prof, nullptr);
}

TEST(TarnTopLevel, AFailedProfFailsBothParsesWithItsCode) {
    TarnWriter w;
    WriteFtyp(w);
    BeginProf(w, 2);
    WriteFprf(w, 0);
    w.Begin("VPRF").Zeros(40).End();
    w.End();

    TarnMpeg4File root;
    EXPECT_EQ(ParseFile(root, w).result, kResultVprf);
    EXPECT_EQ(ParseFile(root, w, true).result, kResultVprf);
}

TEST(TarnTopLevel, ProfileOnlyParseReadsNothingAfterTheProf) {
    TarnWriter w;
    w.Begin("moov").Zeros(12).End();  // not a valid movie: only its header is read
    WriteProf(w, ProfWithValue(7));
    const size_t profEnd = w.Size();
    WriteMtsd(w, {});
    w.U32(4).Fourcc("junk");  // a header that would fail the walk

    TarnMpeg4File root;
    const Parsed parsed = ParseFile(root, w, true);
    EXPECT_EQ(parsed.result, kResultOk);
    EXPECT_EQ(parsed.end, static_cast<int64_t>(profEnd));
    ASSERT_NE(root.prof, nullptr);
    EXPECT_EQ(root.prof->fprf->value, 7u);
    EXPECT_EQ(root.mtsd, nullptr);
}

TEST(TarnTopLevel, ProfileOnlyParseWithoutProfIsMissingAtom) {
    TarnWriter w;
    WriteFtyp(w);
    WriteMtsd(w, {});
    TarnMpeg4File root;
    EXPECT_EQ(ParseFile(root, w, true).result, kResultMissingAtom);
    EXPECT_EQ(root.prof, nullptr);
}

// In a window of a larger file the MTSD offset counts from the window's start.
TEST(TarnTopLevel, MtsdOffsetCountsFromTheWindowStart) {
    TarnWriter w;
    WriteProf(w, ProfContents{});
    const size_t mtsdStart = w.Size();
    WriteMtsd(w, {{9, 9}});
    TempFile temp(w, 1000, 50);
    TarnFile file(temp.fd(), 1000, static_cast<int64_t>(w.Size()));

    TarnMpeg4File root;
    EXPECT_EQ(root.Parse(&file, file.GetFileSize()), kResultMissingAtom);
    ASSERT_NE(root.mtsd, nullptr);
    EXPECT_EQ(root.mtsd->offset, static_cast<int64_t>(mtsdStart));
}

}  // namespace
}  // namespace TARN
