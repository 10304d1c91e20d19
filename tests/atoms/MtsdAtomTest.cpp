// The MTSD sample store: only its position is recorded, and samples are found from it.
#include <gtest/gtest.h>

#include "atoms/TarnAtoms.h"
#include "authoring/TarnAtomWriter.h"
#include "tests/support/AtomParsing.h"

namespace TARN {
namespace {

using test::ParseAt;
using test::ParseOutcome;

TEST(MtsdAtom, RecordsTheAtomStartAndSkipsThePayload) {
    for (size_t before : {0u, 4096u}) {
        TarnWriter w;
        w.Zeros(before);
        WriteMtsd(w, {{1, 2, 3, 4, 5}});
        UuidMtsdAtom mtsd;
        const ParseOutcome outcome = ParseAt(mtsd, w, before + kUuidHeaderSize);
        EXPECT_EQ(outcome.result, kResultOk) << before;
        EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size())) << before;
        EXPECT_EQ(mtsd.offset, static_cast<int64_t>(before)) << before;
    }
}

TEST(MtsdAtom, EmptyPayloadParses) {
    TarnWriter w;
    WriteMtsd(w, {});
    UuidMtsdAtom mtsd;
    EXPECT_EQ(ParseAt(mtsd, w, kUuidHeaderSize).result, kResultOk);
    EXPECT_EQ(mtsd.offset, 0);
}

// Before byte 24 there is no room for the header that must precede the payload.
TEST(MtsdAtom, PositionBelowTheHeaderSizeFails) {
    TarnWriter w;
    WriteMtsd(w, {});
    UuidMtsdAtom mtsd;
    EXPECT_EQ(ParseAt(mtsd, w, kUuidHeaderSize - 1, 0).result, kResultMtsd);
}

// The sample table that SampleEntries computes locates each sample of WriteMtsd's atom.
TEST(MtsdAtom, SampleEntriesLocateTheSamplesFromTheAtomStart) {
    const std::vector<ByteVector> samples = {{0x89, 'P', 'N', 'G'}, {}, {7, 7, 7}};
    TarnWriter w;
    w.Zeros(100);
    WriteMtsd(w, samples);
    test::TempFile temp(w);
    TarnFile file;
    ASSERT_TRUE(file.Open(temp.c_str()));
    ASSERT_TRUE(file.SeekFromTop(100 + kUuidHeaderSize));
    UuidMtsdAtom mtsd;
    ASSERT_EQ(mtsd.Parse(&file, static_cast<uint32_t>(w.Size() - 100 - kUuidHeaderSize)),
              kResultOk);

    const std::vector<SampleEntry> entries = SampleEntries(samples);
    ASSERT_EQ(entries.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        ByteStream bytes;
        ASSERT_TRUE(bytes.Load(&file, mtsd.offset + entries[i].offset, entries[i].size)) << i;
        EXPECT_EQ(ByteVector(bytes.Ref(), bytes.Ref() + bytes.Size()), samples[i]) << i;
    }
}

}  // namespace
}  // namespace TARN
