// The duration of a fragmented movie from its random-access tables: the last entry's time
// starts the last fragment, and the samples of that fragment from the named one on add the
// rest, read from the moof the entry names.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnWriter.h"
#include "retriever/TarnMetadataRetriever.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/AtomParsing.h"
#include "tests/support/RetrieverFixture.h"
#include "tests/support/TestSupport.h"

namespace TARN {
namespace {

using test::TempFile;

constexpr uint32_t kTimescale = 48000;
constexpr uint64_t kLastStart = 96000;

struct TrunSpec {
    std::vector<uint32_t> durations;  // none: `count` samples without durations
    uint32_t count = 0;
    bool sizes = true;  // sample sizes beside the durations
    std::optional<uint32_t> declaredCount = std::nullopt;
};

struct TrafSpec {
    uint32_t trackId = 1;
    std::optional<uint32_t> defaultDuration = std::nullopt;  // in the tfhd
    std::vector<TrunSpec> truns;
    std::optional<uint64_t> decodeTime = std::nullopt;  // a version 1 tfdt
};

TarnWriter& WriteTraf(TarnWriter& w, const TrafSpec& traf) {
    constexpr uint32_t kDefaultBaseIsMoof = 0x020000;
    const uint32_t tfhdFlags = kDefaultBaseIsMoof | (traf.defaultDuration ? 0x000008 : 0);
    w.Begin("traf").BeginFull("tfhd", 0, tfhdFlags).U32(traf.trackId);
    if (traf.defaultDuration) w.U32(*traf.defaultDuration);
    w.End();
    if (traf.decodeTime) w.BeginFull("tfdt", 1, 0).U64(*traf.decodeTime).End();
    for (const TrunSpec& trun : traf.truns) {
        const bool withDurations = !trun.durations.empty();
        const uint32_t flags =
            0x000001 | (withDurations ? 0x000100 : 0) | (trun.sizes ? 0x000200 : 0);
        const uint32_t count =
            withDurations ? static_cast<uint32_t>(trun.durations.size()) : trun.count;
        w.BeginFull("trun", 0, flags).U32(trun.declaredCount.value_or(count)).U32(0);
        for (uint32_t i = 0; i < count; ++i) {
            if (withDurations) w.U32(trun.durations[i]);
            if (trun.sizes) w.U32(100);
        }
        w.End();
    }
    return w.End();
}

TarnWriter Moof(const std::vector<TrafSpec>& trafs) {
    TarnWriter w;
    w.Begin("moof").BeginFull("mfhd", 0, 0).U32(2).End();
    for (const TrafSpec& traf : trafs) WriteTraf(w, traf);
    return w.End();
}

struct Fragmented {
    TarnWriter bytes;
    uint64_t moofOffset = 0;
};

// An empty-moov movie (movie duration 0) whose one audio track counts in 48000, then a first
// moof and mdat, the last moof, its mdat and an mfra whose last entry names `sample` of the
// last moof (its offset is filled in unless `moofOffset` is given).
Fragmented File(const TarnWriter& lastMoof, FragmentSample sample, uint32_t trexDuration = 0,
                std::optional<uint64_t> moofOffset = std::nullopt) {
    TarnFileSpec plan;
    plan.movie.tracks = {AudioTrack(1)};
    plan.movie.tracks[0].mediaTimescale = kTimescale;
    plan.movie.mvex = MvexSpec{std::nullopt, trexDuration};
    Fragmented out;
    WriteTarnFile(out.bytes, plan);
    const uint64_t firstMoof = out.bytes.Size();
    out.bytes.Append(Moof({TrafSpec{1, std::nullopt, {TrunSpec{{1024, 1024}}}}}));
    out.bytes.Begin("mdat").Zeros(200).End();
    out.moofOffset = out.bytes.Size();
    out.bytes.Append(lastMoof);
    out.bytes.Begin("mdat").Zeros(300).End();
    sample.moofOffset = moofOffset.value_or(out.moofOffset);
    TfraSpec tfra = Tfra(1, {0, kLastStart});
    tfra.samples = {FragmentSample{firstMoof, 1, 1, 1}, sample};
    WriteMfra(out.bytes, {tfra});
    return out;
}

int64_t DurationOf(const TarnWriter& bytes, uint32_t* timescale) {
    test::RetrieverOnFile f(bytes);
    EXPECT_TRUE(f.opened);
    int64_t duration = -1;
    EXPECT_EQ(f.retriever.extractTarnMovieDurationAndTimescale(&duration, timescale), 1);
    return duration;
}

TEST(FragmentDuration, AddsTheRestOfTheLastFragment) {
    const TrafSpec durations{1, std::nullopt, {TrunSpec{{1024, 1024, 1000}}}};
    const TrafSpec twoRuns{1, std::nullopt, {TrunSpec{{1024, 1024}}, TrunSpec{{512, 256}}}};
    const struct {
        const char* name;
        TarnWriter moof;
        FragmentSample sample;
        uint32_t trexDuration;
        uint64_t rest;
    } cases[] = {
        {"trun durations from the first sample", Moof({durations}), {0, 1, 1, 1}, 0, 3048},
        {"trun durations from the second sample", Moof({durations}), {0, 1, 1, 2}, 0, 2024},
        {"durations without sizes",
         Moof({TrafSpec{1, std::nullopt, {TrunSpec{{1024, 2048}, 0, false}}}}),
         {0, 1, 1, 1},
         0,
         3072},
        {"the tfhd default", Moof({TrafSpec{1, 1024, {TrunSpec{{}, 4}}}}), {0, 1, 1, 1}, 0, 4096},
        {"the tfhd default, no per-sample fields",
         Moof({TrafSpec{1, 1024, {TrunSpec{{}, 40, false}}}}),
         {0, 1, 1, 5},
         0,
         36 * 1024},
        {"the trex default",
         Moof({TrafSpec{1, std::nullopt, {TrunSpec{{}, 3}}}}),
         {0, 1, 1, 1},
         960,
         2880},
        {"the tfhd default before the trex's",
         Moof({TrafSpec{1, 1024, {TrunSpec{{}, 3}}}}),
         {0, 1, 1, 3},
         960,
         1024},
        {"the rest of the named trun and the truns after it",
         Moof({twoRuns}),
         {0, 1, 1, 2},
         0,
         1024 + 768},
        {"the second trun named", Moof({twoRuns}), {0, 1, 2, 1}, 0, 768},
        {"a later traf of the track counts, one of another track does not",
         Moof({durations, TrafSpec{2, 5000, {TrunSpec{{}, 9}}},
               TrafSpec{1, 100, {TrunSpec{{}, 2}}}}),
         {0, 1, 1, 3},
         0,
         1000 + 200},
        {"the second traf named",
         Moof({TrafSpec{2, 5000, {TrunSpec{{}, 9}}}, durations}),
         {0, 2, 1, 1},
         0,
         3048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t timescale = 0;
        const int64_t duration =
            DurationOf(File(c.moof, c.sample, c.trexDuration).bytes, &timescale);
        EXPECT_EQ(duration, static_cast<int64_t>(kLastStart + c.rest));
        EXPECT_EQ(timescale, kTimescale);
    }
}

// When the named moof cannot be read, or does not hold the named sample, the last time alone
// gives the duration, as for a table that names no fragment.
TEST(FragmentDuration, AnUnreadableFragmentLeavesTheLastTime) {
    const TrafSpec durations{1, std::nullopt, {TrunSpec{{1024, 1024, 1000}}}};
    TarnWriter childPastTheMoof;
    childPastTheMoof.Begin("moof").BeginFull("mfhd", 0, 0).U32(2).EndClaiming(400).End();
    const struct {
        const char* name;
        TarnWriter moof;
        FragmentSample sample;
        std::optional<uint64_t> moofOffset;
    } cases[] = {
        {"offset of the mdat, not a moof", Moof({durations}), {0, 1, 1, 1}, 0},
        {"offset past the file", Moof({durations}), {0, 1, 1, 1}, 1ull << 40},
        {"sample beyond the trun", Moof({durations}), {0, 1, 1, 4}, std::nullopt},
        {"sample number 0", Moof({durations}), {0, 1, 1, 0}, std::nullopt},
        {"trun beyond the traf", Moof({durations}), {0, 1, 2, 1}, std::nullopt},
        {"traf beyond the moof", Moof({durations}), {0, 2, 1, 1}, std::nullopt},
        {"traf of another track",
         Moof({TrafSpec{2, std::nullopt, durations.truns}}),
         {0, 1, 1, 1},
         std::nullopt},
        {"no duration known",
         Moof({TrafSpec{1, std::nullopt, {TrunSpec{{}, 3}}}}),
         {0, 1, 1, 1},
         std::nullopt},
        {"trun counting more samples than it holds",
         Moof({TrafSpec{1, std::nullopt, {TrunSpec{{1024}, 0, true, 0x10000000}}}}),
         {0, 1, 1, 1},
         std::nullopt},
        {"child running past the moof", childPastTheMoof, {0, 1, 1, 1}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fragmented file = File(c.moof, c.sample, 0, c.moofOffset);
        if (c.moofOffset && *c.moofOffset == 0) {
            // Name the mdat that follows the last moof.
            file = File(c.moof, c.sample, 0, File(c.moof, c.sample).moofOffset + c.moof.Size());
        }
        uint32_t timescale = 0;
        EXPECT_EQ(DurationOf(file.bytes, &timescale), static_cast<int64_t>(kLastStart));
        EXPECT_EQ(timescale, kTimescale);
    }
}

// moof offsets count from the start of the data source.
TEST(FragmentDuration, MoofOffsetsCountFromTheDataSourceStart) {
    const Fragmented file =
        File(Moof({TrafSpec{1, std::nullopt, {TrunSpec{{1024, 1024}}}}}), {0, 1, 1, 1});
    TempFile padded(file.bytes, 3000);
    TarnMetadataRetriever retriever;
    ASSERT_EQ(retriever.setDataSource(padded.fd(), 3000, static_cast<int64_t>(file.bytes.Size())),
              1);
    int64_t duration = -1;
    uint32_t timescale = 0;
    ASSERT_EQ(retriever.extractTarnMovieDurationAndTimescale(&duration, &timescale), 1);
    EXPECT_EQ(duration, static_cast<int64_t>(kLastStart + 2048));
}

// The defaults of the track-extends atoms serve the durations only: one too short for its
// fields is passed over, and the walk goes on after it.
TEST(FragmentDuration, TrackExtendsAtomsAreKeptWhenWellFormed) {
    TarnWriter w;
    w.Begin("mvex");
    w.BeginFull("trex", 0, 0).U32(1).U32(1).U32(960).U32(0).U32(0).End();
    w.BeginFull("trex", 0, 0).U32(3).U32(1).End();  // 12 bytes: no default duration
    w.BeginFull("trex", 0, 0).U32(2).U32(1).U32(512).U32(0).U32(0).End();
    w.End();
    MvexAtom mvex;
    const test::ParseOutcome outcome = test::ParseAt(mvex, w, kAtomHeaderSize);
    ASSERT_EQ(outcome.result, kResultOk);
    EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
    EXPECT_EQ(mvex.trexs.Count(), 2u);
    ASSERT_NE(mvex.TrexOf(1), nullptr);
    EXPECT_EQ(mvex.TrexOf(1)->defaultSampleDuration, 960u);
    ASSERT_NE(mvex.TrexOf(2), nullptr);
    EXPECT_EQ(mvex.TrexOf(2)->defaultSampleDuration, 512u);
    EXPECT_EQ(mvex.TrexOf(3), nullptr);
}

// A last fragment that carries its decode time ends where its samples there end: the
// random-access time (a presentation time, which ffmpeg's cmaf shifts by the encoder delay) is
// not used, and the track's own trafs count wherever they stand, also when the entry names
// traf 1 for every track as ffmpeg does.
TEST(FragmentDuration, ALastFragmentWithItsDecodeTimeEndsWhereItsSamplesEnd) {
    const TrafSpec other{2, 1000, {TrunSpec{{}, 5}}, 40000};
    const struct {
        const char* name;
        TarnWriter moof;
        FragmentSample sample;
        int64_t duration;
    } cases[] = {
        {"decode time and the named traf",
         Moof({TrafSpec{1, std::nullopt, {TrunSpec{{1024, 1024, 640}}}, 97024}}),
         {0, 1, 1, 1},
         97024 + 2688},
        {"the whole traf, whichever sample is named",
         Moof({TrafSpec{1, std::nullopt, {TrunSpec{{1024, 1024, 640}}}, 97024}}),
         {0, 1, 1, 3},
         97024 + 2688},
        {"the track's traf after another track's, traf 1 named",
         Moof({other, TrafSpec{1, 1024, {TrunSpec{{}, 3}}, 97024}}),
         {0, 1, 1, 1},
         97024 + 3072},
        {"two trafs of the track, the second placed by its own decode time",
         Moof({TrafSpec{1, 1024, {TrunSpec{{}, 2}}, 97024},
               TrafSpec{1, 1024, {TrunSpec{{}, 2}}, 100000}}),
         {0, 1, 1, 1},
         100000 + 2048},
        {"an unreadable traf of the track: the time alone",
         Moof({TrafSpec{1, std::nullopt, {TrunSpec{{1024}}}, 97024},
               TrafSpec{1, std::nullopt, {TrunSpec{{}, 3}}}}),
         {0, 1, 1, 1},
         static_cast<int64_t>(kLastStart)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t timescale = 0;
        EXPECT_EQ(DurationOf(File(c.moof, c.sample).bytes, &timescale), c.duration);
        EXPECT_EQ(timescale, kTimescale);
    }
}

// A movie of video (track 1, 90000 a second) and audio (track 2, 48000 a second) whose moov
// is empty, followed by `moofs`, each with an mdat, and no random-access table.
TarnWriter FragmentsOnly(const std::vector<TarnWriter>& moofs, uint64_t movieDuration = 0,
                         std::optional<MehdSpec> mehd = std::nullopt) {
    TarnFileSpec plan;
    plan.movie.tracks = {VideoTrack(1), AudioTrack(2)};
    plan.movie.tracks[0].mediaTimescale = 90000;
    plan.movie.tracks[1].mediaTimescale = kTimescale;
    plan.movie.duration = movieDuration;
    plan.movie.mvex = MvexSpec{mehd, 1000};  // the trex of track 1
    TarnWriter w;
    WriteTarnFile(w, plan);
    for (const TarnWriter& moof : moofs) {
        w.Append(moof);
        w.Begin("mdat").Zeros(100).End();
    }
    return w;
}

// Without a random-access table, a fragmented movie whose headers give no duration is as long
// as the track that ends last through every top-level fragment: the sum of its samples, or
// from a traf's decode time on. Headers that give a duration keep it, and nothing is read.
TEST(FragmentDuration, WithoutATableTheFragmentsGiveTheDuration) {
    const TrafSpec video{1, std::nullopt, {TrunSpec{{}, 3}}};  // 3 x 1000 from the trex
    const TrafSpec longVideo{1, 30000, {TrunSpec{{}, 3}}};     // 3 x 30000 from the tfhd
    const TrafSpec audio{2, std::nullopt, {TrunSpec{{1024, 1024, 1024, 1024, 640}}}};
    const TarnWriter both = Moof({video, audio});
    TarnWriter unreadable;  // a child runs past the moof
    unreadable.Begin("moof").BeginFull("mfhd", 0, 0).U32(2).EndClaiming(400).End();
    TarnWriter headerless;  // a traf without its tfhd names no track
    headerless.Begin("moof").Begin("traf").BeginFull("tfdt", 1, 0).U64(500000).End().End().End();
    const struct {
        const char* name;
        TarnWriter file;
        int64_t duration;
        uint32_t timescale;
    } cases[] = {
        {"the audio ends last", FragmentsOnly({both, both}), 2 * 4736, kTimescale},
        {"the video ends last", FragmentsOnly({both, Moof({longVideo})}), 3000 + 90000, 90000},
        {"a decode time places the fragment",
         FragmentsOnly({both, Moof({TrafSpec{2, std::nullopt, audio.truns, 96000}})}), 96000 + 4736,
         kTimescale},
        {"a traf without its header is passed over", FragmentsOnly({both, headerless, both}),
         2 * 4736, kTimescale},
        {"an unreadable moof ends the walk", FragmentsOnly({both, unreadable, both}), 4736,
         kTimescale},
        {"a track without a known duration is passed over",
         FragmentsOnly({Moof({video, TrafSpec{2, std::nullopt, {TrunSpec{{}, 4}}}})}), 3000, 90000},
        {"the movie header's duration", FragmentsOnly({both, both}, 7000), 7000, 1000},
        {"the movie-extends header's", FragmentsOnly({both, both}, 0, MehdSpec{0, 6000}), 6000,
         1000},
        {"no fragment", FragmentsOnly({}), 0, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t timescale = 0;
        EXPECT_EQ(DurationOf(c.file, &timescale), c.duration);
        EXPECT_EQ(timescale, c.timescale);
    }
}

// The fragments' walk keeps one small record a track: when it cannot be allocated, the query
// answers nothing rather than a duration that leaves the fragments out.
TEST(FragmentDuration, AWalkThatCannotBeAllocatedAnswersNothing) {
    const TrafSpec audio{2, std::nullopt, {TrunSpec{{1024, 1024}}}};
    test::RetrieverOnFile f(FragmentsOnly({Moof({audio})}));
    ASSERT_TRUE(f.opened);
    int64_t duration = -1;
    uint32_t timescale = 7;
    {
        test::AllocationFailure failure(1);
        EXPECT_EQ(f.retriever.extractTarnMovieDurationAndTimescale(&duration, &timescale), 0);
        EXPECT_TRUE(failure.failed());
    }
    EXPECT_EQ(duration, -1);
    EXPECT_EQ(timescale, 7u);
    ASSERT_EQ(f.retriever.extractTarnMovieDurationAndTimescale(&duration, &timescale), 1);
    EXPECT_EQ(duration, 2048);
    EXPECT_EQ(timescale, kTimescale);
}

// With a table whose last fragment carries no decode time (ffmpeg's ismv), a movie whose
// headers give no duration ends where the fragments end when that is later than the last
// random-access time with the rest of its fragment.
TEST(FragmentDuration, ATableWithoutDecodeTimesMeetsTheSumOfTheFragments) {
    const TrafSpec audio{2, std::nullopt, {TrunSpec{{1024, 1024, 1024, 1024, 640}}}};
    TarnWriter w = FragmentsOnly({Moof({audio}), Moof({audio}), Moof({audio})});
    // The last fragment starts at 9000 by the table, 9472 by the samples before it.
    const uint64_t lastMoof = w.Size() - 108 - Moof({audio}).Size();
    TfraSpec tfra = Tfra(2, {9000});
    tfra.samples = {FragmentSample{lastMoof, 1, 1, 1}};
    WriteMfra(w, {tfra});
    uint32_t timescale = 0;
    EXPECT_EQ(DurationOf(w, &timescale), 3 * 4736);
    EXPECT_EQ(timescale, kTimescale);
}

}  // namespace
}  // namespace TARN
