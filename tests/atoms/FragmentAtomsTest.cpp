// mfra and its track fragment random-access tables.
#include <gtest/gtest.h>

#include "atoms/StandardAtoms.h"
#include "atoms/TarnMpeg4File.h"
#include "authoring/StandardAtomWriter.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/AtomParsing.h"

namespace TARN {
namespace {

using test::ParseAt;
using test::ParseFile;
using test::ParseOutcome;

// Flattens the entry times in stored order, so a single vector comparison checks their number,
// order and values together.
std::vector<uint64_t> Times(const TfraAtom& tfra) {
    std::vector<uint64_t> times;
    for (unsigned int i = 0; i < tfra.entries.Count(); ++i)
        times.push_back(tfra.entries.Get(i)->time);
    return times;
}

// The length byte packs three two-bit fields, each holding a width minus one: 0x24 is binary 10 01
// 00, giving 3, 2 and 1 bytes. A version 0 entry with it takes 4 + 4 + 6 = 14 bytes.
TEST(TrackFragmentRandomAccess, EntryWidthsFollowTheVersionAndTheLengthSizes) {
    struct Case {
        const char* name;
        TfraSpec plan;
    } const cases[] = {
        {"version 1", Tfra(3, {1000, 5000})},
        {"version 0 time of 0xFFFFFFFF", Tfra(3, {0xFFFFFFFFu}, 0)},
        {"length sizes 0x15: 2 + 2 + 2 number bytes", Tfra(3, {10, 20}, 0, 0x15)},
        {"length sizes 0x3F: 4 + 4 + 4 number bytes", Tfra(3, {10, 20}, 1, 0x3F)},
        {"length sizes 0x24: 3 + 2 + 1 number bytes", Tfra(3, {7}, 0, 0x24)},
        {"version 2 uses the version-0 widths", Tfra(3, {99}, 2)},
        {"no entries", Tfra(3, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarnWriter w;
        WriteTfra(w, c.plan);
        TfraAtom tfra;
        const ParseOutcome outcome = ParseAt(tfra, w, kAtomHeaderSize);
        ASSERT_EQ(outcome.result, kResultOk);
        // Ending exactly at the atom's end shows that the entry widths add up; a wrong width could
        // still yield a plausible first time.
        EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
        EXPECT_EQ(tfra.version, c.plan.version);
        EXPECT_EQ(tfra.trackId, 3u);
        EXPECT_EQ(Times(tfra), c.plan.times);
    }
}

TEST(TrackFragmentRandomAccess, AHeadShorterThan16BytesFails) {
    TarnWriter atom;
    WriteTfra(atom, Tfra(1, {}));
    TfraAtom tfra;
    EXPECT_EQ(ParseAt(tfra, WithPayloadSize(atom, 15), kAtomHeaderSize).result, kResultTfra);

    TarnFileSpec plan;
    TarnWriter w = TarnFileBytes(plan);
    // The same short atom nested in an mfra shows that the child's own code reaches the file level
    // unchanged.
    w.Begin("mfra").Append(WithPayloadSize(atom, 15)).End();
    TarnMpeg4File root;
    EXPECT_EQ(ParseFile(root, w).result, kResultTfra);
}

// The count claims 0xFFFFFFFF entries but only two follow. Both are kept when the parse fails, and
// the bound on the largest allocation rules out reserving room from the count.
TEST(TrackFragmentRandomAccess, ACountBeyondTheFileFailsWithoutAllocatingForIt) {
    TfraSpec plan = Tfra(1, {5, 6});
    plan.entryCount = 0xFFFFFFFF;
    TarnWriter w;
    WriteTfra(w, plan);
    TfraAtom tfra;
    test::AllocationProbe probe;
    EXPECT_EQ(ParseAt(tfra, w, kAtomHeaderSize).result, kResultTfra);
    EXPECT_EQ(tfra.entries.Count(), 2u);
    EXPECT_LT(probe.largest(), 4096u);
}

TEST(MovieFragmentRandomAccess, StoresEveryTfraInFileOrder) {
    TarnWriter longer;
    WriteTfra(longer, Tfra(1, {1000}));
    TarnWriter w;
    w.Begin("mfra");
    // Declares 4 payload bytes more than the single entry needs, so the next child is found only
    // by resuming at the declared end.
    w.Append(WithPayloadSize(longer, static_cast<uint32_t>(longer.Size() - kAtomHeaderSize + 4)));
    // A second table for track 1 must stay separate, neither merged into the first nor replacing
    // it.
    WriteTfra(w, Tfra(1, {2000, 3000}, 0));
    w.Begin("free").Zeros(3).End();
    WriteTfra(w, Tfra(2, {7}));
    w.End();

    MfraAtom mfra;
    const ParseOutcome outcome = ParseAt(mfra, w, kAtomHeaderSize);
    ASSERT_EQ(outcome.result, kResultOk);
    EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
    ASSERT_EQ(mfra.tfras.Count(), 3u);
    EXPECT_EQ(Times(*mfra.tfras.Get(0)), std::vector<uint64_t>{1000});
    EXPECT_EQ(Times(*mfra.tfras.Get(1)), (std::vector<uint64_t>{2000, 3000}));
    EXPECT_EQ(mfra.tfras.Get(2)->trackId, 2u);
}

TEST(MovieFragmentRandomAccess, WithOnlyTheOffsetAtomHoldsNoTable) {
    TarnFileSpec plan;
    // An empty list, unlike an unset one, still writes the mfra.
    plan.mfra = std::vector<TfraSpec>{};
    TarnMpeg4File root;
    ASSERT_EQ(ParseFile(root, TarnFileBytes(plan)).result, kResultOk);
    ASSERT_NE(root.mfra, nullptr);
    EXPECT_EQ(root.mfra->tfras.Count(), 0u);
}

TEST(MovieFragmentRandomAccess, ABadChildHeaderFails) {
    TarnWriter w;
    // A size of 7 cannot cover the 8-byte header itself, so the failure carries the container's
    // code, not the tfra's.
    w.Begin("mfra").U32(7).Fourcc("tfra").End();
    MfraAtom mfra;
    EXPECT_EQ(ParseAt(mfra, w, kAtomHeaderSize).result, kResultMfra);
}

}  // namespace
}  // namespace TARN
