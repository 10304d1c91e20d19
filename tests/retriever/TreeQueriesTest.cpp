// Lookups in the parsed tree and the movie-level queries: tracks by index and by ID, the
// user-metadata atoms, sample entries, creation time, duration with its timescale, media
// tracks, and the visual size and pixel aspect ratio of the profile.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"
#include "retriever/TarnMetadataRetriever.h"
#include "tests/support/CaseNames.h"
#include "tests/support/RetrieverFixture.h"
#include "tests/support/TestSupport.h"

namespace TARN {
namespace {

using test::ByCaseName;

using test::RetrieverOnFile;
using test::TempFile;
using TrackTypes = MtdtAtom::Metadata::TrackProperty::TrackTypes;

UserMetadata TitledMetadata(const std::string& title) {
    UserMetadata usmt;
    usmt.records = std::vector<MetadataRecord>{TextRecord(1, "eng", title)};
    return usmt;
}

// Tracks with IDs 11 (audio), 12 (video) and 13 (audio), each titled; a movie-level title.
TarnFileSpec ThreeTracks() {
    TarnFileSpec plan;
    // The IDs 11 to 13 differ from the indices 1 to 3, so a lookup that mixed the two up would
    // fail.
    plan.movie.tracks = {AudioTrack(11), VideoTrack(12), AudioTrack(13)};
    for (TrackSpec& track : plan.movie.tracks) {
        track.usmt = TitledMetadata("track " + std::to_string(track.trackId));
    }
    plan.movie.usmt = TitledMetadata("movie");
    return plan;
}

// Returns the text of record 0 whatever its type. A null atom, an empty list and a record without
// text all give an empty string, so tests for absence check the atom itself.
std::string TitleAt(MtdtAtom* mtdt) {
    if (mtdt == nullptr || mtdt->metadataList->Count() == 0) return "";
    const StringUTF16BE* text = mtdt->metadataList->Get(0)->text;
    return text != nullptr ? test::AsciiOf(*text) : "";
}

struct IndexCase {
    int index;
    uint32_t trackId;  // 0: no track
};

TEST(TreeLookups, TrackIndicesCountFromOneInFileOrder) {
    RetrieverOnFile f(ThreeTracks());
    ASSERT_TRUE(f.opened);
    TarnMetadataRetriever& r = f.retriever;
    EXPECT_EQ(r.getTarnMetadataTrackCount(), 3u);
    for (const IndexCase c : {IndexCase{-1, 0}, IndexCase{0, 0}, IndexCase{1, 11}, IndexCase{2, 12},
                              IndexCase{3, 13}, IndexCase{4, 0}}) {
        SCOPED_TRACE(c.index);
        TrakAtom* trak = r.SearchTrakAtom(c.index);
        TARN::Vector<StsdAtom::SampleEntry*>* entries = r.extractSampleEntries(c.index);
        if (c.trackId == 0) {
            EXPECT_EQ(trak, nullptr);
            EXPECT_EQ(entries, nullptr);
            continue;
        }
        ASSERT_NE(trak, nullptr);
        EXPECT_EQ(trak->tkhd->trackId, c.trackId);
        ASSERT_NE(entries, nullptr);
        // Only the mp4a entries are kept: the video track's vector is empty.
        EXPECT_EQ(entries->size(), c.trackId == 12 ? 0u : 1u);
    }
}

TEST(TreeLookups, UserMetadataIndexZeroIsTheMovie) {
    RetrieverOnFile f(ThreeTracks());
    ASSERT_TRUE(f.opened);
    TarnMetadataRetriever& r = f.retriever;
    // Index 0, which has no trak in the lookup by index, gives the movie's metadata here, and the
    // tracks follow from 1 as before; -1 and 4 lie outside the range of 0 to 3.
    EXPECT_EQ(TitleAt(r.SearchMtdtAtom(0)), "movie");
    EXPECT_EQ(TitleAt(r.SearchMtdtAtom(1)), "track 11");
    EXPECT_EQ(TitleAt(r.SearchMtdtAtom(3)), "track 13");
    EXPECT_EQ(r.SearchUuidUsmtAtom(-1), nullptr);
    EXPECT_EQ(r.SearchUuidUsmtAtom(4), nullptr);
    EXPECT_EQ(r.SearchMtdtAtom(4), nullptr);
    EXPECT_EQ(r.SearchMtdfAtom(0), nullptr);  // the movie USMT has no MTDF
}

TEST(TreeLookups, TrackWithoutUserMetadataAnswersNothing) {
    TarnFileSpec plan;
    plan.movie.tracks = {AudioTrack(1)};
    RetrieverOnFile f(plan);
    ASSERT_TRUE(f.opened);
    // The track itself exists, so the nulls below come from its absent user metadata and not from
    // the index.
    EXPECT_NE(f.retriever.SearchTrakAtom(1), nullptr);
    EXPECT_EQ(f.retriever.SearchUuidUsmtAtom(1), nullptr);
    EXPECT_EQ(f.retriever.SearchMtdtAtom(1), nullptr);
    EXPECT_EQ(f.retriever.SearchMtdfAtom(1), nullptr);
}

TEST(TreeLookups, TrackIdFindsTheFirstHeaderCarryingIt) {
    TarnFileSpec plan;
    // Two tracks share ID 5, and the lookup settles on the first in file order, index 2. ID 0
    // stands for no track and is not matched against the headers.
    plan.movie.tracks = {AudioTrack(0), AudioTrack(5), VideoTrack(5)};
    RetrieverOnFile f(plan);
    ASSERT_TRUE(f.opened);
    TarnMetadataRetriever& r = f.retriever;
    EXPECT_EQ(r.SearchTrakAtomOf(5), r.SearchTrakAtom(2));
    EXPECT_EQ(r.SearchTrakAtomOf(0), nullptr);  // even though the first track carries 0
    EXPECT_EQ(r.SearchTrakAtomOf(6), nullptr);
}

TEST(TreeLookups, NothingIsFoundBeforeADataSource) {
    TarnMetadataRetriever r;
    // The 7s are markers: the checks at the end show that a query returning 0 leaves its outputs
    // as they were.
    int64_t duration = 7;
    uint32_t timescale = 7;
    uint32_t creation = 7;
    int width = 7;
    int height = 7;
    EXPECT_EQ(r.getTarnMetadataTrackCount(), 0u);
    EXPECT_EQ(r.extractTarnProfile(), nullptr);
    EXPECT_EQ(r.SearchTrakAtom(1), nullptr);
    EXPECT_EQ(r.SearchTrakAtomOf(1), nullptr);
    EXPECT_EQ(r.SearchUuidUsmtAtom(0), nullptr);
    EXPECT_EQ(r.extractSampleEntries(1), nullptr);
    EXPECT_EQ(r.hasMediaTrack(MtdtAtom::Metadata::TrackProperty::TRACK_TYPE_AUDIO), 0);
    EXPECT_EQ(r.extractTarnMovieDurationAndTimescale(&duration, &timescale), 0);
    EXPECT_EQ(r.extractTarnMovieCreationTime(&creation), 0);
    EXPECT_EQ(r.extractVisualSize(&width, &height), 0);
    EXPECT_EQ(r.extractCorrectedVisualSizeByPixelAspectRatio(&width, &height), 0);
    EXPECT_EQ(TarnMetadataRetriever::extractPixelAspectRatio(&r, &width, &height, 0), 0);
    EXPECT_EQ(duration, 7);
    EXPECT_EQ(timescale, 7u);
    EXPECT_EQ(creation, 7u);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 7);
}

// Creation time

// Either header version gives its creation time; a version 1 time past 32 bits gives 0.
TEST(MovieQueries, CreationTimeComesFromEitherHeaderVersionWhenItFits) {
    // The last time has 0x12345678 in its low 32 bits, so a plain cast would pass for a valid
    // time. The query gives 0 instead, still with result 1.
    const struct {
        uint8_t version;
        uint64_t creationTime;
        uint32_t answer;
    } cases[] = {
        {0, 0x12345678, 0x12345678u}, {1, 0x12345678, 0x12345678u}, {1, 0x112345678ull, 0u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.version) << " " << c.creationTime);
        TarnFileSpec plan;
        plan.movie.version = c.version;
        plan.movie.creationTime = c.creationTime;
        RetrieverOnFile f(plan);
        ASSERT_TRUE(f.opened);
        uint32_t creation = 7;
        EXPECT_EQ(f.retriever.extractTarnMovieCreationTime(&creation), 1);
        EXPECT_EQ(creation, c.answer);
    }
}

// Duration and timescale. Track 1 counts in 90000, track 2 in 48000; track 3 has no mdhd.

struct DurationCase {
    const char* name;
    uint64_t movieDuration;  // movie timescale 1000
    std::optional<uint64_t> fragmentDuration;
    // Random access tables; the time of a table's last entry competes as a duration in the media
    // timescale of its track.
    std::optional<std::vector<TfraSpec>> mfra;
    int64_t duration;
    uint32_t timescale;
};

void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.name; }

class MovieDuration : public ::testing::TestWithParam<DurationCase> {};

// The candidates are the movie header, the fragment duration and the last time of a random access
// table. The longest in seconds wins and hands over its number together with the timescale it was
// counted in.
TEST_P(MovieDuration, IsTheLargestValueWithItsOwnTimescale) {
    const DurationCase& c = GetParam();
    TarnFileSpec plan;
    TrackSpec first = AudioTrack(1);
    first.mediaTimescale = 90000;
    TrackSpec second = AudioTrack(2);
    second.mediaTimescale = 48000;
    plan.movie.tracks = {first, second};
    // Track 3 goes in as a finished trak without a media header. The count of 3 checked below
    // proves that it is still found as a track, so the case TrackWithoutMediaHeader turns on the
    // timescale and not on the lookup.
    plan.movie.extraChildren = test::TrakWithoutMdhd(AudioTrack(3));
    plan.movie.duration = c.movieDuration;
    if (c.fragmentDuration) plan.movie.mvex = MvexSpec{MehdSpec{0, *c.fragmentDuration}};
    plan.mfra = c.mfra;
    RetrieverOnFile f(plan);
    ASSERT_TRUE(f.opened);
    ASSERT_EQ(f.retriever.getTarnMetadataTrackCount(), 3u);
    int64_t duration = -7;
    uint32_t timescale = 7;
    EXPECT_EQ(f.retriever.extractTarnMovieDurationAndTimescale(&duration, &timescale), 1);
    EXPECT_EQ(duration, c.duration);
    EXPECT_EQ(timescale, c.timescale);
}

// With its top bit set the 64-bit time is negative as a signed number, so it loses to a movie
// duration of 5000.
const uint64_t kNegativeTime = 0x8000000000000000ull;

// 3000 / 90000 is 0.03 s and loses to 2000 / 1000 = 2 s. 900000 / 90000 is 10 s and loses to
// 480001 / 48000, a little over 10 s, though its number is larger. 480000 / 48000 equals 900000 /
// 90000, and a later table must be longer to replace an earlier one, so the first keeps its place.
// A table whose track ID is unknown, or that has no entries, leaves the movie header's duration in
// force, even if that is 0. The fragment duration, 90 s, beats a table's 10 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, MovieDuration,
    ::testing::Values(
        DurationCase{"MovieHeaderAlone", 5000, std::nullopt, std::nullopt, 5000, 1000},
        DurationCase{"FragmentDurationWins", 0, 90000, std::vector<TfraSpec>{Tfra(1, {900000})},
                     90000, 1000},
        DurationCase{"RandomAccessTimeInMediaTimescale", 0, std::nullopt,
                     std::vector<TfraSpec>{Tfra(1, {900000})}, 900000, 90000},
        DurationCase{"VersionZeroRandomAccessTime", 0, std::nullopt,
                     std::vector<TfraSpec>{Tfra(2, {100, 4800}, 0)}, 4800, 48000},
        DurationCase{"LastEntryCountsNotTheLargest", 0, std::nullopt,
                     std::vector<TfraSpec>{Tfra(1, {900000, 3000})}, 3000, 90000},
        // Durations in different timescales compare in seconds, not as numbers.
        DurationCase{"ComparedInSecondsWithTheMovieHeader", 2000, std::nullopt,
                     std::vector<TfraSpec>{Tfra(1, {3000})}, 2000, 1000},
        DurationCase{"LongerInSecondsWinsWithASmallerNumber", 0, std::nullopt,
                     std::vector<TfraSpec>{Tfra(1, {900000}), Tfra(2, {480001})}, 480001, 48000},
        DurationCase{"ShorterInSecondsLosesWithALargerNumber", 0, std::nullopt,
                     std::vector<TfraSpec>{Tfra(2, {480000}), Tfra(1, {899999})}, 480000, 48000},
        DurationCase{"UnknownTrack", 0, std::nullopt, std::vector<TfraSpec>{Tfra(9, {900000})}, 0,
                     1000},
        DurationCase{"TableWithoutEntries", 5, std::nullopt, std::vector<TfraSpec>{Tfra(1, {})}, 5,
                     1000},
        DurationCase{"NegativeTimeNeverWins", 5000, std::nullopt,
                     std::vector<TfraSpec>{Tfra(1, {kNegativeTime})}, 5000, 1000},
        DurationCase{"LargerLaterTableWins", 0, std::nullopt,
                     std::vector<TfraSpec>{Tfra(1, {900000}), Tfra(2, {900001})}, 900001, 48000},
        DurationCase{"EqualLaterTableLeavesTheEarlier", 0, std::nullopt,
                     std::vector<TfraSpec>{Tfra(1, {900000}), Tfra(2, {480000})}, 900000, 90000},
        // No media timescale to give the time: the table is passed over.
        DurationCase{"TrackWithoutMediaHeader", 0, std::nullopt,
                     std::vector<TfraSpec>{Tfra(3, {900000})}, 0, 1000}),
    ByCaseName());

// Media tracks

struct MediaTrackCase {
    std::vector<std::string> handlers;
    TrackTypes type;
    int found;
};

TEST(MovieQueries, MediaTrackIsFoundByHandler) {
    using P = MtdtAtom::Metadata::TrackProperty;
    // The graphics and other types give 0 even with a GRAP track in the file; audio and video are
    // found wherever their handler stands in the list.
    const std::vector<MediaTrackCase> cases = {
        {{"soun", "vide"}, P::TRACK_TYPE_VIDEO, 1},
        {{"soun", "vide"}, P::TRACK_TYPE_AUDIO, 1},
        {{"soun"}, P::TRACK_TYPE_VIDEO, 0},
        {{"vide", "GRAP"}, P::TRACK_TYPE_AUDIO, 0},
        {{"soun", "vide", "GRAP"}, P::TRACK_TYPE_GRAPHICS, 0},
        {{"soun", "vide", "GRAP"}, P::TRACK_TYPE_OTHER, 0},
    };
    for (const MediaTrackCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.handlers.size() << " tracks, type " << c.type);
        TarnFileSpec plan;
        // A new spec already has a track, which would add a handler that the case does not list.
        plan.movie.tracks.clear();
        for (const std::string& handler : c.handlers) {
            // Built from an audio track whatever the handler, so the handler alone makes a track
            // count as video. The IDs run 1, 2, 3.
            TrackSpec track = AudioTrack(static_cast<uint32_t>(plan.movie.tracks.size() + 1));
            track.handler = handler;
            plan.movie.tracks.push_back(track);
        }
        RetrieverOnFile f(plan);
        ASSERT_TRUE(f.opened);
        EXPECT_EQ(f.retriever.hasMediaTrack(c.type), c.found);
    }
}

// Visual size and pixel aspect ratio

TarnFileSpec WithVprfs(const std::vector<VprfRecord>& vprfs) {
    TarnFileSpec plan;
    plan.prof.vprfs = vprfs;
    return plan;
}

// Both packed values hold their first number in the high 16 bits: width before height, horizontal
// before vertical spacing. 0x00040003 is 4:3.
VprfRecord Vprf(uint32_t id, uint32_t visualSize, uint32_t pixelAspectRatio) {
    VprfRecord record;
    record.id = id;
    record.visualSize = visualSize;
    record.pixelAspectRatio = pixelAspectRatio;
    return record;
}

TEST(VisualSize, ComesFromTheFirstVprfRecord) {
    // 0x0780 by 0x0438 is 1920 x 1080. The record standing second, 1280 x 720, has the lower ID,
    // so position in the file decides.
    RetrieverOnFile f(WithVprfs({Vprf(2, 0x07800438, 0), Vprf(1, 0x050002D0, 0)}));
    ASSERT_TRUE(f.opened);
    int width = 0;
    int height = 0;
    EXPECT_EQ(f.retriever.extractVisualSize(&width, &height), 1);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
}

TEST(VisualSize, FullSixteenBitValuesStayPositive) {
    // Each half is 0xFFFF. Widened from a signed 16-bit type it would come out as -1 instead of
    // 65535.
    RetrieverOnFile f(WithVprfs({Vprf(1, 0xFFFFFFFF, 0)}));
    ASSERT_TRUE(f.opened);
    int width = 0;
    int height = 0;
    EXPECT_EQ(f.retriever.extractVisualSize(&width, &height), 1);
    EXPECT_EQ(width, 65535);
    EXPECT_EQ(height, 65535);
}

TEST(VisualSize, NoVprfRecordLeavesTheOutputs) {
    RetrieverOnFile f(WithVprfs({}));
    ASSERT_TRUE(f.opened);
    // The profile atom is there with no records in it, a different route to failure than the null
    // profile of a fresh retriever.
    ASSERT_NE(f.retriever.extractTarnProfile(), nullptr);
    int width = 7;
    int height = 7;
    int horizontal = 7;
    int vertical = 7;
    EXPECT_EQ(f.retriever.extractVisualSize(&width, &height), 0);
    EXPECT_EQ(f.retriever.extractCorrectedVisualSizeByPixelAspectRatio(&width, &height), 0);
    EXPECT_EQ(
        TarnMetadataRetriever::extractPixelAspectRatio(&f.retriever, &horizontal, &vertical, 0), 0);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 7);
    EXPECT_EQ(horizontal, 7);
    EXPECT_EQ(vertical, 7);
}

struct CorrectedCase {
    const char* name;
    uint32_t visualSize;
    uint32_t pixelAspectRatio;
    int result;
    int width;  // when result is 1
    int height;
};

void PrintTo(const CorrectedCase& c, std::ostream* os) { *os << c.name; }

class CorrectedVisualSize : public ::testing::TestWithParam<CorrectedCase> {};

TEST_P(CorrectedVisualSize, ScalesTheWidthByTheFirstRecordsSpacing) {
    const CorrectedCase& c = GetParam();
    // The second record must not be used, whatever it holds.
    RetrieverOnFile f(
        WithVprfs({Vprf(1, c.visualSize, c.pixelAspectRatio), Vprf(2, 0, 0x00010002)}));
    ASSERT_TRUE(f.opened);
    int width = -7;
    int height = -7;
    EXPECT_EQ(f.retriever.extractCorrectedVisualSizeByPixelAspectRatio(&width, &height), c.result);
    // On a refusal the expected value is the starting -7, so a partly written result fails too.
    EXPECT_EQ(width, c.result ? c.width : -7);
    EXPECT_EQ(height, c.result ? c.height : -7);
}

// The width becomes width * horizontal / vertical and the height stays. 1440 * 4 / 3 = 1920; 1001
// * 1 / 2 = 500.5 is cut to 500. A vertical spacing of 0 cannot divide, and leaves the width at
// 1440 with result 1. 65535 * 65535 = 4294836225 is past 2147483647, so the product needs more
// than a 32-bit int; divided by 65535 it fits again, divided by 1 it does not, and the query then
// returns 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CorrectedVisualSize,
    ::testing::Values(
        CorrectedCase{"Anamorphic", (1440u << 16) | 1080, 0x00040003, 1, 1920, 1080},
        CorrectedCase{"Square", (1920u << 16) | 1080, 0x00010001, 1, 1920, 1080},
        CorrectedCase{"TruncatedTowardZero", (1001u << 16) | 10, 0x00010002, 1, 500, 10},
        CorrectedCase{"VerticalZeroKeepsTheWidth", (1440u << 16) | 1080, 0x00040000, 1, 1440, 1080},
        // The product passes 2^31 but the quotient fits.
        CorrectedCase{"LargeProductFittingQuotient", 0xFFFF0001, 0xFFFFFFFF, 1, 65535, 1},
        CorrectedCase{"WidthBeyondInt32", 0xFFFF0001, 0xFFFF0001, 0, 0, 0}),
    ByCaseName());

struct RatioCase {
    int trackId;
    int horizontal;
    int vertical;
};

TEST(PixelAspectRatio, RecordIsChosenByIdAmongSeveral) {
    // IDs 3, 0 and -1 match neither record. With several records the answer is then 1:1 and the
    // result still 1, not a failure.
    RetrieverOnFile f(WithVprfs({Vprf(1, 0, 0x00010001), Vprf(2, 0, 0x00040003)}));
    ASSERT_TRUE(f.opened);
    for (const RatioCase c : {RatioCase{2, 4, 3}, RatioCase{1, 1, 1}, RatioCase{3, 1, 1},
                              RatioCase{0, 1, 1}, RatioCase{-1, 1, 1}}) {
        SCOPED_TRACE(c.trackId);
        int horizontal = 0;
        int vertical = 0;
        EXPECT_EQ(TarnMetadataRetriever::extractPixelAspectRatio(&f.retriever, &horizontal,
                                                                 &vertical, c.trackId),
                  1);
        EXPECT_EQ(horizontal, c.horizontal);
        EXPECT_EQ(vertical, c.vertical);
    }
}

TEST(PixelAspectRatio, ASingleRecordAnswersForAnyTrack) {
    // With one record the ID is not compared: 0 and 7 get the ratio of record 5, 0x0020 = 32 to
    // 0x0011 = 17. With several records an ID has to match, as the test above shows.
    RetrieverOnFile f(WithVprfs({Vprf(5, 0, 0x00200011)}));
    ASSERT_TRUE(f.opened);
    for (const int trackId : {0, 5, 7}) {
        int horizontal = 0;
        int vertical = 0;
        EXPECT_EQ(TarnMetadataRetriever::extractPixelAspectRatio(&f.retriever, &horizontal,
                                                                 &vertical, trackId),
                  1);
        EXPECT_EQ(horizontal, 0x20);
        EXPECT_EQ(vertical, 0x11);
    }
}

// ftyp, a moov whose mvhd is cut short, then the profile: the full parse refuses the file.
TarnWriter BrokenMoovThenProfile(const ProfContents& prof) {
    TarnWriter w;
    w.Begin("ftyp").Fourcc("isom").U32(0).End();
    // The body of mvhd is three bytes, too short for even its first field, a 32-bit time in
    // version 0.
    w.Begin("moov").BeginFull("mvhd", 0, 0).Zeros(3).End().End();
    WriteProf(w, prof);
    return w;
}

struct SourceCase {
    const char* name;
    TarnWriter bytes;
    int result;
};

TEST(PixelAspectRatio, PathAndWindowFormsReadOnlyTheProfile) {
    ProfContents prof;
    // Two records with different ratios, so the choice by ID is tested as well: the path form asks
    // for ID 2 and expects 4:3, the window form asks for ID 1 and expects 1:1.
    prof.vprfs = {Vprf(1, 0, 0x00010001), Vprf(2, 0, 0x00040003)};
    TarnWriter noProfile;
    noProfile.Begin("ftyp").Fourcc("isom").U32(0).End();
    const std::vector<SourceCase> cases = {
        {"WholeFile", TarnFileBytes(WithVprfs(prof.vprfs)), 1},
        {"BrokenMoov", BrokenMoovThenProfile(prof), 1},
        {"NoProfile", noProfile, 0},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name == std::string("BrokenMoov")) {
            // Shows that the ratio below comes from a read that gets past an atom the full parse
            // rejects.
            RetrieverOnFile full(c.bytes);
            EXPECT_EQ(full.opened, 0);  // the moov is indeed broken
        }
        TempFile plain(c.bytes);
        int horizontal = -7;
        int vertical = -7;
        EXPECT_EQ(TarnMetadataRetriever::extractPixelAspectRatio(plain.c_str(), &horizontal,
                                                                 &vertical, 2),
                  c.result);
        EXPECT_EQ(horizontal, c.result ? 4 : -7);
        EXPECT_EQ(vertical, c.result ? 3 : -7);

        const size_t padding = 321;
        TempFile padded(c.bytes, padding, 64);
        const int fd = padded.fd();
        const int before = test::OpenDescriptorCount();
        horizontal = -7;
        vertical = -7;
        // The window starts behind the padding and is as long as the atoms, so the reader has to
        // add the offset to find the profile.
        EXPECT_EQ(TarnMetadataRetriever::extractPixelAspectRatio(
                      fd, padding, static_cast<int64_t>(c.bytes.Size()), &horizontal, &vertical, 1),
                  c.result);
        EXPECT_EQ(test::OpenDescriptorCount(), before);  // the temporary retriever closed its dup
        EXPECT_EQ(horizontal, c.result ? 1 : -7);
        EXPECT_EQ(vertical, c.result ? 1 : -7);
    }
}

TEST(PixelAspectRatio, UnopenableSourcesAnswerNothing) {
    int horizontal = -7;
    int vertical = -7;
    // Neither source can be opened; both forms return 0, just as for a file without a profile, and
    // the outputs keep their values.
    EXPECT_EQ(TarnMetadataRetriever::extractPixelAspectRatio("/nonexistent/file.tarn", &horizontal,
                                                             &vertical, 0),
              0);
    EXPECT_EQ(TarnMetadataRetriever::extractPixelAspectRatio(-1, 0, 100, &horizontal, &vertical, 0),
              0);
    EXPECT_EQ(horizontal, -7);
    EXPECT_EQ(vertical, -7);
}

}  // namespace
}  // namespace TARN
