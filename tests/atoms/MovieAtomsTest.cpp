// moov with its movie header, tracks, movie-level USMT, mvex and mehd, and whole files.
#include <gtest/gtest.h>

#include "atoms/StandardAtoms.h"
#include "atoms/TarnAtoms.h"
#include "atoms/TarnMpeg4File.h"
#include "authoring/StandardAtomWriter.h"
#include "tests/support/AtomParsing.h"

namespace TARN {
namespace {

using test::ParseAt;
using test::ParseFile;
using test::ParseOutcome;

// Builds movies and whole files from plans, parses them and walks the resulting tree to compare it
// with the plan. Other tests put single children together by hand to fix the rules of the
// containers: the first of a repeated child wins, unknown children are skipped, a moov needs a
// track, and a failing child passes its own code up to the file. Header tests lay out the bytes
// themselves where offsets and widths matter. Where it is checked, the end position shows how far
// the parser went, also after a failure.
UserMetadata TitleMetadata(const std::string& title) {
    UserMetadata metadata;
    metadata.records = std::vector<MetadataRecord>{TextRecord(1, "eng", title)};
    return metadata;
}

// Returns the whole atom including its header, so callers can resize its payload, append it or
// measure it.
TarnWriter Mvhd(const MovieSpec& plan) {
    TarnWriter w;
    WriteMvhd(w, plan);
    return w;
}

TEST(TarnFileParse, ACompleteFileParsesIntoTheTreeItWasWrittenFrom) {
    TarnFileSpec plan;
    plan.movie.timescale = 600;
    plan.movie.duration = 1200;
    // Above 2^31 but below 2^32, so a value passed through a signed 32-bit integer would not
    // survive.
    plan.movie.creationTime = 3000000000u;
    TrackSpec audio = AudioTrack(1, "fra");
    audio.mediaTimescale = 44100;
    audio.handlerName = "Sound";
    audio.usmt = TitleMetadata("Track title");
    // Language and media timescale are left at the defaults of the plan, which the third expected
    // row below spells out as "und" and 48000.
    TrackSpec graphics;
    graphics.handler = "GRAP";
    graphics.trackId = 7;
    graphics.enabled = false;
    plan.movie.tracks = {audio, VideoTrack(2, "eng"), graphics};
    plan.movie.usmt = TitleMetadata("Movie title");
    plan.mtsd = std::vector<ByteVector>{{1, 2, 3}};
    const TarnWriter w = TarnFileBytes(plan);

    TarnMpeg4File root;
    const ParseOutcome outcome = ParseFile(root, w);
    ASSERT_EQ(outcome.result, kResultOk);
    EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
    ASSERT_NE(root.ftyp, nullptr);
    ASSERT_NE(root.prof, nullptr);
    ASSERT_NE(root.mtsd, nullptr);
    EXPECT_EQ(root.mfra, nullptr);
    ASSERT_NE(root.moov, nullptr);

    const MoovAtom& moov = *root.moov;
    ASSERT_NE(moov.mvhd, nullptr);
    EXPECT_EQ(moov.mvhd->timescale, 600u);
    EXPECT_EQ(moov.mvhd->duration, 1200u);
    EXPECT_EQ(moov.mvhd->creationTime, 3000000000u);
    // One more than the highest track ID, 7, and not the number of tracks plus one, which would be
    // 4.
    EXPECT_EQ(moov.mvhd->nextTrackId, 8u);
    EXPECT_EQ(moov.mvex, nullptr);
    ASSERT_NE(moov.usmt, nullptr);
    ASSERT_NE(moov.usmt->mtdt, nullptr);

    // One row for each track in the order of the plan. The handler types are the four characters
    // as a big-endian number: "GRAP" is 47 52 41 50. Only the audio track is expected to leave an
    // entry in stsd; the other two parse with an empty list.
    struct Expected {
        uint32_t trackId;
        uint32_t enabledBit;
        const char* language;
        uint32_t handlerType;
        uint32_t mediaTimescale;
        size_t audioEntries;
        bool hasUsmt;
    } const expected[] = {
        {1, 1, "fra", 0x736F756E, 44100, 1, true},
        {2, 1, "eng", 0x76696465, 12800, 0, false},
        {7, 0, "und", 0x47524150, 48000, 0, false},
    };
    // Ends the test on a wrong count, before the loop asks for tracks by index.
    ASSERT_EQ(moov.traks->Count(), 3u);
    for (unsigned int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TrakAtom* trak = moov.traks->Get(i);
        ASSERT_NE(trak->tkhd, nullptr);
        EXPECT_EQ(trak->tkhd->trackId, expected[i].trackId);
        // Bit 0 of the track header flags means enabled; the other bits are masked off because
        // they do not depend on the plan's enabled setting.
        EXPECT_EQ(trak->tkhd->flags & 1, expected[i].enabledBit);
        ASSERT_NE(trak->mdia, nullptr);
        ASSERT_NE(trak->mdia->mdhd, nullptr);
        EXPECT_STREQ(trak->mdia->mdhd->language.Code(), expected[i].language);
        EXPECT_EQ(trak->mdia->mdhd->timescale, expected[i].mediaTimescale);
        ASSERT_NE(trak->mdia->hdlr, nullptr);
        EXPECT_EQ(trak->mdia->hdlr->handlerType, expected[i].handlerType);
        ASSERT_NE(trak->mdia->minf, nullptr);
        ASSERT_NE(trak->mdia->minf->stbl, nullptr);
        ASSERT_NE(trak->mdia->minf->stbl->stsd, nullptr);
        EXPECT_EQ(trak->mdia->minf->stbl->stsd->entries.size(), expected[i].audioEntries);
        EXPECT_EQ(trak->usmt != nullptr, expected[i].hasUsmt);
    }
    const TrakAtom* first = moov.traks->Get(0);
    ASSERT_NE(first->mdia->hdlr->name, nullptr);
    // The length counts the characters of "Sound" without a terminator.
    EXPECT_EQ(first->mdia->hdlr->name->Len(), 5u);
    const auto* entry = static_cast<const StsdAtom::MP4AudioSampleEntry*>(
        first->mdia->minf->stbl->stsd->entries[0]);
    EXPECT_EQ(entry->type, StsdAtom::SampleEntry::TYPE_MP4_AUDIO);
    EXPECT_EQ(entry->channelCount, 2u);
}

TEST(TarnFileParse, TakesTheFirstMoovAndTheFirstMfra) {
    TarnFileSpec plan;
    plan.mfra = std::vector<TfraSpec>{Tfra(1, {100})};
    TarnWriter w = TarnFileBytes(plan);
    // The second moov and mfra differ from the first in both count and IDs. Merging the moovs
    // would give 3 tracks, and taking the later one would give 2 starting with ID 5; the checks
    // below rule out both.
    MovieSpec second;
    second.tracks = {AudioTrack(5), AudioTrack(6)};
    WriteMoov(w, second);
    WriteMfra(w, {Tfra(9, {1}), Tfra(9, {2})});

    TarnMpeg4File root;
    ASSERT_EQ(ParseFile(root, w).result, kResultOk);
    ASSERT_EQ(root.moov->traks->Count(), 1u);
    EXPECT_EQ(root.moov->traks->Get(0)->tkhd->trackId, 1u);
    ASSERT_NE(root.mfra, nullptr);
    ASSERT_EQ(root.mfra->tfras.Count(), 1u);
    EXPECT_EQ(root.mfra->tfras.Get(0)->trackId, 1u);
}

// A version 1 header gives its creation time to the 32-bit field when it fits there (ffmpeg
// writes version 1 for a fine timescale or a long duration, whatever the date); a later time
// leaves it 0. The other 32-bit fields stay version 0's only.
TEST(MovieHeader, VersionOneCreationTimeFillsTheThirtyTwoBitFieldWhenItFits) {
    // 0xFFFFFFFF and 0x100000000 are the two sides of the limit. The last value is needed too:
    // cutting 0x100000000 to 32 bits also gives 0, but cutting all ones would give 0xFFFFFFFF, so
    // only that case tells a skipped value from a truncated one.
    const struct {
        uint64_t creationTime;
        uint32_t creationTime32;
    } cases[] = {{0, 0},
                 {3453120000u, 3453120000u},
                 {0xFFFFFFFFu, 0xFFFFFFFFu},
                 {0x100000000ull, 0},
                 {0xFFFFFFFFFFFFFFFFull, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.creationTime);
        MovieSpec plan;
        plan.version = 1;
        plan.creationTime = c.creationTime;
        // Small enough for 32 bits, yet duration32 must stay 0: fitting counts for the creation
        // time alone.
        plan.duration = 777;
        const TarnWriter w = Mvhd(plan);
        MvhdAtom mvhd;
        ASSERT_EQ(ParseAt(mvhd, w, kAtomHeaderSize).result, kResultOk);
        EXPECT_EQ(mvhd.creationTime, c.creationTime);
        EXPECT_EQ(mvhd.creationTime32, c.creationTime32);
        EXPECT_EQ(mvhd.modificationTime32, 0u);
        EXPECT_EQ(mvhd.duration32, 0u);
    }
}

// Bytes laid out by hand, every field distinct and the reserved bytes non-zero, so a field read
// at the wrong offset or width, or the reserved span read as a field, shows.
TEST(MovieHeader, ReadsEveryFieldFromItsOffset) {
    for (const uint8_t version : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(static_cast<int>(version));
        const bool v1 = version == 1;
        TarnWriter w;
        w.BeginFull("mvhd", version, 0x000A0B);
        if (v1) {
            w.U64(0x0102030405060708ull).U64(0x1112131415161718ull).U32(90000);
            w.U64(0x3132333435363738ull);
        } else {
            w.U32(0x01020304).U32(0x11121314).U32(90000).U32(0x31323334);
        }
        // The ten 0xEE bytes are the reserved span. The 60 bytes after them run from 0x80 to 0xBB,
        // so none equals 0xEE and each value tells its own position.
        w.U32(0x00018000).U16(0x00C0).Bytes(ByteVector(10, 0xEE));
        // matrix, then pre_defined
        for (uint8_t i = 0; i < 60; ++i) w.U8(static_cast<uint8_t>(0x80 + i));
        w.U32(0x41424344).End();
        // Checks the hand-made layout itself. Version 0 is 4 + 16 + 4 + 2 + 10 + 60 + 4 = 100
        // bytes; version 1 widens two times and the duration by 4 bytes each, giving 112.
        ASSERT_EQ(w.Size(), kAtomHeaderSize + (v1 ? 112u : 100u));

        MvhdAtom mvhd;
        const ParseOutcome outcome = ParseAt(mvhd, w, kAtomHeaderSize);
        ASSERT_EQ(outcome.result, kResultOk);
        EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
        EXPECT_EQ(mvhd.flags, 0x000A0Bu);
        EXPECT_EQ(mvhd.creationTime, v1 ? 0x0102030405060708ull : 0x01020304ull);
        EXPECT_EQ(mvhd.modificationTime, v1 ? 0x1112131415161718ull : 0x11121314ull);
        // In version 1 the creation time here exceeds 32 bits, so its 32-bit field stays 0 instead
        // of taking the low half, 0x05060708.
        EXPECT_EQ(mvhd.creationTime32, v1 ? 0u : 0x01020304u);
        EXPECT_EQ(mvhd.modificationTime32, v1 ? 0u : 0x11121314u);
        EXPECT_EQ(mvhd.timescale, 90000u);
        EXPECT_EQ(mvhd.duration, v1 ? 0x3132333435363738ull : 0x31323334ull);
        EXPECT_EQ(mvhd.duration32, v1 ? 0u : 0x31323334u);
        EXPECT_EQ(mvhd.rate, 0x00018000u);
        EXPECT_EQ(mvhd.volume, 0x00C0u);
        EXPECT_EQ(mvhd.matrix[0], 0x80);
        EXPECT_EQ(mvhd.matrix[35], 0x80 + 35);
        // The matrix takes the first 36 of the 60 counted bytes, so this field starts at 0x80 + 36
        // and its 24 bytes end at 0x80 + 59.
        EXPECT_EQ(mvhd.preDefined[0], 0x80 + 36);
        EXPECT_EQ(mvhd.preDefined[23], 0x80 + 59);
        EXPECT_EQ(mvhd.nextTrackId, 0x41424344u);
    }
}

TEST(MoovAtom, KeepsTheFirstMvhdAndTheFirstUsmtAndSkipsLaterOnes) {
    MovieSpec plan;
    plan.timescale = 600;
    MovieSpec later;
    later.timescale = 900;
    UserMetadata twoRecords;
    twoRecords.records =
        std::vector<MetadataRecord>{TextRecord(1, "eng", "a"), TextRecord(2, "eng", "b")};
    plan.usmt = TitleMetadata("first");
    TarnWriter extra;
    WriteMvhd(extra, later);
    WriteUsmt(extra, twoRecords);
    // The extra children follow the movie's own, which makes the 900 timescale and the two-record
    // USMT the later ones.
    plan.extraChildren = extra.Data();
    TarnWriter w;
    WriteMoov(w, plan);

    MoovAtom moov;
    const ParseOutcome outcome = ParseAt(moov, w, kAtomHeaderSize);
    ASSERT_EQ(outcome.result, kResultOk);
    EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
    EXPECT_EQ(moov.mvhd->timescale, 600u);
    ASSERT_NE(moov.usmt, nullptr);
    // The first USMT has one record and the second two, so 1 shows that the later one neither
    // replaced nor extended it.
    EXPECT_EQ(moov.usmt->mtdt->entryCount, 1);
}

TEST(MoovAtom, WithoutATrackFailsAfterReadingEveryChild) {
    TarnWriter w;
    w.Begin("moov");
    WriteMvhd(w, MovieSpec{});
    // 20 bytes hold the 16-byte extended type and 4 more. The all-zero type is not one the moov
    // keeps, so the child is stepped over.
    w.Begin("uuid").Zeros(20).End();
    w.End();
    MoovAtom moov;
    const ParseOutcome outcome = ParseAt(moov, w, kAtomHeaderSize);
    EXPECT_EQ(outcome.result, kResultMoov);
    // The missing track is noticed only once the children have been walked: the position is at the
    // end of the atom, and the movie header read on the way is still there.
    EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
    EXPECT_NE(moov.mvhd, nullptr);
}

// The trak runs past the end the moov declares: it is parsed in full, then the walk ends.
TEST(MoovAtom, AChildRunningPastItsEndIsParsedInFullAndEndsTheWalk) {
    MovieSpec plan;
    plan.tracks = {AudioTrack(3)};
    TarnWriter w;
    WriteMoov(w, plan);
    const uint32_t mvhdWhole = static_cast<uint32_t>(Mvhd(plan).Size());
    MoovAtom moov;
    // The declared payload covers the mvhd and just the 8-byte header of the trak. The walk
    // therefore finds a child that starts inside the moov, and the trak's own size decides how far
    // it is read.
    const ParseOutcome outcome = ParseAt(moov, w, kAtomHeaderSize, mvhdWhole + 8);
    ASSERT_EQ(outcome.result, kResultOk);
    EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
    ASSERT_EQ(moov.traks->Count(), 1u);
    EXPECT_EQ(moov.traks->Get(0)->tkhd->trackId, 3u);
}

// A "uuid" child too short for its extended type fails its container; nothing past the child's
// header is read.
TEST(MoovAtom, AUuidChildShorterThanItsExtendedTypeFailsItsContainer) {
    struct Case {
        const char* name;
        const char* container;
        int result;
    } const cases[] = {{"in moov", "moov", kResultMoov}, {"in trak", "trak", kResultTrak}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarnWriter w;
        w.Begin(c.container);
        // Taken before the child is begun, so adding one header size gives the position where its
        // payload starts.
        const size_t uuidHeaderEnd = w.Size() + kAtomHeaderSize;
        // 15 bytes are one short of the 16-byte extended type. The USMT type written right after
        // the child gives a parser that reads on something to find, which the null usmt and the
        // end position would reveal.
        w.Begin("uuid").Zeros(15).End();
        w.Bytes(kUsmtUuid.data(), kUsmtUuid.size());
        w.End();
        ParseOutcome outcome{};
        // Compared as strings, since == on two character pointers would compare addresses. The
        // atom lives only inside its branch; the outcome is declared outside so that both share
        // the final checks.
        if (std::string(c.container) == "moov") {
            MoovAtom moov;
            outcome = ParseAt(moov, w, kAtomHeaderSize);
            EXPECT_EQ(moov.usmt, nullptr);
        } else {
            TrakAtom trak;
            outcome = ParseAt(trak, w, kAtomHeaderSize);
            EXPECT_EQ(trak.usmt, nullptr);
        }
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.end, static_cast<int64_t>(uuidHeaderEnd));
    }
}

TEST(TarnFileParse, AFailedMovieChildFailsTheFileWithItsCode) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each appends one
        // bad child to the moov payload.
        void (*write)(TarnWriter& w);
        int result;
    } const cases[] = {
        {"moov child header size below 8", [](TarnWriter& w) { w.U32(4).Fourcc("mvhd"); },
         kResultMoov},
        {"mvhd version 1 of 111 bytes",
         [](TarnWriter& w) {
             MovieSpec plan;
             plan.version = 1;
             // Version 1 needs 112 bytes, so 111 is one short. The same goes for the tkhd case
             // below: 4 bytes of version and flags plus 91 zeros make 95 of the 96 needed.
             w.Append(WithPayloadSize(Mvhd(plan), 111));
         },
         kResultMvhd},
        {"mvex child header size below 8",
         [](TarnWriter& w) { w.Begin("mvex").U32(7).Fourcc("mehd").End(); }, kResultMvex},
        {"mehd of 7 bytes",
         [](TarnWriter& w) { w.Begin("mvex").Begin("mehd").Zeros(7).End().End(); }, kResultMehd},
        {"tkhd version 1 of 95 bytes",
         [](TarnWriter& w) { w.Begin("trak").BeginFull("tkhd", 1, 0).Zeros(91).End().End(); },
         kResultTkhd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TarnWriter children;
        // A good track comes first, so the moov cannot fail for lack of one and the code must come
        // from the child written next. The expected code is that of the atom that failed, not of
        // its parents: a bad tkhd gives kResultTkhd, while a child header with an impossible size
        // counts against the container.
        WriteTrak(children, AudioTrack(1));
        c.write(children);
        TarnMpeg4File root;
        EXPECT_EQ(ParseFile(root, TarnFileWithMoovPayload(children)).result, c.result);
    }
}

TEST(MovieExtends, ReadsTheFirstMehdOfEitherVersion) {
    struct Case {
        const char* name;
        TarnWriter mehd;
        int result;
        // 32 bits wide although version 1 stores 64. In the refused cases it is not looked at.
        uint32_t fragmentDuration;
    };
    // Builds a well-formed atom of 8 payload bytes in version 0 and 12 in version 1, which the
    // cases below then resize. The value 0x100000001 would become 1 if cut to 32 bits, so the
    // expected 0xFFFFFFFF proves saturation.
    auto mehd = [](uint8_t version, uint64_t duration) {
        TarnWriter w;
        WriteMehd(w, MehdSpec{version, duration});
        return w;
    };
    const Case cases[] = {
        {"version 0", mehd(0, 5000), kResultOk, 5000},
        {"version 1", mehd(1, 5000), kResultOk, 5000},
        {"version 1 above 32 bits saturates", mehd(1, 0x100000001ull), kResultOk, 0xFFFFFFFFu},
        {"version 0 with bytes after its fields", WithPayloadSize(mehd(0, 9), 12), kResultOk, 9},
        {"version 0 of 7 bytes", WithPayloadSize(mehd(0, 9), 7), kResultMehd, 0},
        {"version 1 of 8 bytes", WithPayloadSize(mehd(1, 9), 8), kResultMehd, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarnWriter w;
        w.Begin("mvex").Append(c.mehd);
        // Its duration of 1 matches no accepted case, so a later mehd overwriting the first would
        // show.
        WriteMehd(w, MehdSpec{0, 1});  // a second mehd is skipped
        w.BeginFull("trex", 0, 0).Zeros(20).End().End();
        MvexAtom mvex;
        const ParseOutcome outcome = ParseAt(mvex, w, kAtomHeaderSize);
        ASSERT_EQ(outcome.result, c.result);
        // After a refusal only the code is checked; nothing is assumed about the end position or
        // the mehd.
        if (c.result != kResultOk) continue;
        EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
        ASSERT_NE(mvex.mehd, nullptr);
        EXPECT_EQ(mvex.mehd->fragmentDuration, c.fragmentDuration);
    }
}

TEST(MovieExtends, WithOnlyATrackExtendsAtomHoldsNoMehd) {
    MovieSpec plan;
    // Without a planned mehd the atom is still written, and the file must parse: a mehd is
    // optional, and its absence leaves the pointer null.
    plan.mvex = MvexSpec{};
    TarnFileSpec file;
    file.movie = plan;
    TarnMpeg4File root;
    ASSERT_EQ(ParseFile(root, TarnFileBytes(file)).result, kResultOk);
    ASSERT_NE(root.moov->mvex, nullptr);
    EXPECT_EQ(root.moov->mvex->mehd, nullptr);
}

}  // namespace
}  // namespace TARN
