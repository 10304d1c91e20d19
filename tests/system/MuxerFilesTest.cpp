// Files written at test time by real muxers, Debian's ffmpeg and GStreamer, in the layouts they
// write (mp4, mov, ipod, 3gp, moov first, fragmented with and without mfra), made Tarn files
// the way a writer would. Tracks, handlers, languages, channel counts and durations must be
// what the muxer was told and what ffprobe reads from the same file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "atoms/StandardAtoms.h"
#include "atoms/TarnMpeg4File.h"
#include "authoring/TarnAtomWriter.h"
#include "retriever/TarnMetadataRetrieverInterface.h"
#include "tests/support/AtomParsing.h"
#include "tests/support/RealMedia.h"
#include "tests/support/RetrieverAnswers.h"
#include "tests/support/RetrieverFixture.h"
#include "tests/support/TestSupport.h"

namespace TARN {
namespace {

using test::Bytes;
using test::Probed;
using test::ScratchDir;

const char* const kFfmpeg = "ffmpeg -hide_banner -loglevel error -nostdin -y ";

std::string SineInput(int rate = 48000) {
    return "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=2 ";
}

std::string Aac(int channels) { return "-c:a aac -ac " + std::to_string(channels) + " "; }

// One AAC track of `channels` from a 2-second tone.
std::string Sine(int channels, int rate = 48000) { return SineInput(rate) + Aac(channels); }

const std::string kVideo = "-f lavfi -i testsrc=size=64x48:rate=10:duration=2 ";

std::string Gst(const std::string& muxer, int channels, const char* options = "") {
    return "gst-launch-1.0 -q audiotestsrc num-buffers=94 samplesperbuffer=1024 ! "
           "audio/x-raw,channels=" +
           std::to_string(channels) + ",rate=48000 ! audioconvert ! avenc_aac ! " + muxer + " " +
           options + " ! filesink location=";
}

struct ExpectedTrack {
    const char* handler;
    const char* language;
    int channels;                 // -1: no audio entry
    uint32_t mediaTimescale = 0;  // of an audio track; 0: its sample rate
};

struct MuxerCase {
    const char* name;
    std::string command;  // the output path follows it
    const char* extension;
    std::vector<ExpectedTrack> tracks;
    double tolerance;   // from ffprobe's duration, in seconds
    int visibleTracks;  // through the audio-filtering retriever
    bool fragmented;
};

const double kAacFrame = 1024.0 / 48000;

std::vector<MuxerCase> Cases() {
    const std::string fra = "-metadata:s:a:0 language=fra ";
    const std::string eng = "-metadata:s:a:0 language=eng ";
    const std::string threeAudio =
        "-map 0 -map 1 -map 2 -map 3 -c:v mpeg4 -c:a aac -ac:a:0 2 -ac:a:1 6 -ac:a:2 2 "
        "-metadata:s:a:0 language=eng -metadata:s:a:1 language=eng "
        "-metadata:s:a:2 language=fra ";
    const std::string videoAndDeu =
        "-c:v mpeg4 -metadata:s:v:0 language=eng -metadata:s:a:0 language=deu ";
    const std::string fragments = "-movflags frag_keyframe+empty_moov -frag_duration 500000 ";
    // ffmpeg writes Vorbis in an "mp4a" entry of channelcount 2, whatever the stream's.
    const std::string vorbisMono = "-c:a libvorbis -ac 1 -f mp4 ";
    // Fragments of video and audio whose audio ends 1024 samples after the video, to a pipe
    // (tee writes the file) and in a DASH single file (moved to the output path).
    const std::string videoAndAudio = kVideo + Sine(1) + "-c:v mpeg4 ";
    const std::string toPipe = "-movflags frag_keyframe+empty_moov -f mp4 - | tee ";
    const std::string dash = std::string("sh -c '") + kFfmpeg + Sine(1) +
                             "-f dash -single_file 1 \"$0.mpd\" && mv \"$0-stream0.mp4\" \"$0\"' ";
    const double kFragments = 0.002;  // the sum of the fragments: as ffprobe, to 2 ms
    // clang-format off
    return {
        {"ffmpeg mp4, AAC stereo", kFfmpeg + Sine(2) + fra, "mp4",
         {{"soun", "fra", 2}}, kAacFrame, 1, false},
        {"ffmpeg mp4, AAC 5.1", kFfmpeg + Sine(6), "mp4",
         {{"soun", "und", 6}}, kAacFrame, 1, false},
        {"ffmpeg mp4, AAC 7.1", kFfmpeg + Sine(8), "mp4",
         {{"soun", "und", 8}}, kAacFrame, 1, false},
        {"ffmpeg mov, AAC stereo", kFfmpeg + Sine(2) + fra, "mov",
         {{"soun", "fra", 2}}, kAacFrame, 1, false},
        {"ffmpeg mov, AAC 5.1", kFfmpeg + Sine(6) + eng, "mov",
         {{"soun", "eng", 6}}, kAacFrame, 1, false},
        {"ffmpeg mov, AAC 7.1", kFfmpeg + Sine(8), "mov",
         {{"soun", "und", 8}}, kAacFrame, 1, false},
        {"ffmpeg mov, AAC at 96 kHz (sound description version 2)", kFfmpeg + Sine(2, 96000), "mov",
         {{"soun", "und", 2}}, kAacFrame, 1, false},
        {"ffmpeg mov, video and three audio tracks",
         kFfmpeg + kVideo + SineInput() + SineInput() + SineInput() + threeAudio, "mov",
         {{"vide", "und", -1}, {"soun", "eng", 2}, {"soun", "eng", 6}, {"soun", "fra", 2}},
         0.1, 3, false},
        {"ffmpeg ipod", kFfmpeg + Sine(2) + "-f ipod ", "m4a",
         {{"soun", "und", 2}}, kAacFrame, 1, false},
        {"ffmpeg 3gp", kFfmpeg + Sine(1, 16000) + "-f 3gp ", "3gp",
         {{"soun", "und", 1}}, 1024.0 / 16000, 1, false},
        {"ffmpeg mp4, moov first", kFfmpeg + kVideo + Sine(1) + videoAndDeu + "-movflags +faststart ",
         "mp4", {{"vide", "eng", -1}, {"soun", "deu", 1}}, 0.1, 2, false},
        {"ffmpeg mp4, Vorbis mono", kFfmpeg + SineInput() + vorbisMono, "mp4",
         {{"soun", "und", 1}}, 0.03, 1, false},
        {"ffmpeg fragmented, mfra", kFfmpeg + Sine(2) + fragments, "mp4",
         {{"soun", "und", 2}}, kFragments, 1, true},
        {"ffmpeg fragmented video and audio, mfra",
         kFfmpeg + kVideo + Sine(1) + "-c:v mpeg4 -g 5 -movflags frag_keyframe+empty_moov ", "mp4",
         {{"vide", "und", -1}, {"soun", "und", 1}}, kFragments, 2, true},
        {"ffmpeg cmaf", kFfmpeg + Sine(2) + "-movflags cmaf -frag_duration 500000 ", "mp4",
         {{"soun", "und", 2}}, kFragments, 1, true},
        {"ffmpeg cmaf, video and audio", kFfmpeg + videoAndAudio + "-movflags cmaf ", "mp4",
         {{"vide", "und", -1}, {"soun", "und", 1}}, kFragments, 2, true},
        {"ffmpeg ismv", kFfmpeg + Sine(2) + "-f ismv ", "ismv",
         {{"soun", "und", 2, 10000000}}, kFragments, 1, true},
        {"ffmpeg ismv, video and audio", kFfmpeg + videoAndAudio + "-f ismv ", "ismv",
         {{"vide", "und", -1, 10000000}, {"soun", "und", 1, 10000000}}, kFragments, 2, true},
        {"ffmpeg fragmented, no mfra", kFfmpeg + Sine(2) + fragments + "-movflags +skip_trailer ",
         "mp4", {{"soun", "und", 2}}, kFragments, 1, true},
        {"ffmpeg fragmented video and audio to a pipe", kFfmpeg + videoAndAudio + toPipe, "mp4",
         {{"vide", "und", -1}, {"soun", "und", 1}}, kFragments, 2, true},
        {"ffmpeg DASH single file, no mehd or mfra", dash, "mp4",
         {{"soun", "und", 1}}, kFragments, 1, true},
        {"GStreamer qtmux", Gst("qtmux", 2), "mov",
         {{"soun", "und", 2}}, kAacFrame, 1, false},
        {"GStreamer mp4mux, 5.1", Gst("mp4mux", 6), "mp4",
         {{"soun", "und", 6}}, kAacFrame, 1, false},
        {"GStreamer mp4mux, fragmented", Gst("mp4mux", 2, "fragment-duration=500"), "mp4",
         {{"soun", "und", 2}}, kAacFrame, 1, true},
    };
    // clang-format on
}

uint32_t Fourcc(const char* code) {
    return static_cast<uint32_t>(code[0]) << 24 | static_cast<uint32_t>(code[1]) << 16 |
           static_cast<uint32_t>(code[2]) << 8 | static_cast<uint32_t>(code[3]);
}

bool MuxersAvailable() {
    return test::HaveCommand("ffmpeg") && test::HaveCommand("ffprobe") &&
           test::HaveCommand("gst-launch-1.0");
}

// The tree of the file as the muxer wrote it, with a PROF atom added.
void CheckTree(const MuxerCase& c, const Bytes& muxed, const Probed& probed) {
    TarnWriter w;
    w.Bytes(test::WithProf(muxed));
    TarnMpeg4File root;
    ASSERT_EQ(test::ParseFile(root, w).result, kResultOk);
    ASSERT_NE(root.moov, nullptr);
    ASSERT_EQ(root.moov->traks->Count(), c.tracks.size());
    ASSERT_EQ(probed.streams.size(), c.tracks.size());
    for (unsigned i = 0; i < c.tracks.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "track " << i + 1);
        const ExpectedTrack& expected = c.tracks[i];
        const test::ProbedStream& stream = probed.streams[i];
        const TrakAtom* trak = root.moov->traks->Get(i);
        ASSERT_NE(trak->tkhd, nullptr);
        EXPECT_EQ(trak->tkhd->trackId, i + 1);
        ASSERT_NE(trak->mdia, nullptr);
        ASSERT_NE(trak->mdia->mdhd, nullptr);
        ASSERT_NE(trak->mdia->hdlr, nullptr);
        EXPECT_EQ(trak->mdia->hdlr->handlerType, Fourcc(expected.handler));
        EXPECT_EQ(stream.type, std::string(expected.handler) == "soun" ? "audio" : "video");
        EXPECT_STREQ(trak->mdia->mdhd->language.Code(), expected.language);
        EXPECT_EQ(stream.language, expected.language);
        const StsdAtom* stsd = trak->mdia->minf->stbl->stsd;
        ASSERT_NE(stsd, nullptr);
        if (expected.channels < 0) {
            EXPECT_TRUE(stsd->entries.isEmpty());
            continue;
        }
        ASSERT_EQ(stsd->entries.size(), 1u);
        const auto* entry = static_cast<const StsdAtom::MP4AudioSampleEntry*>(stsd->entries[0]);
        EXPECT_EQ(entry->channelCount, static_cast<uint32_t>(expected.channels));
        EXPECT_EQ(stream.channels, expected.channels);
        EXPECT_EQ(trak->mdia->mdhd->timescale, expected.mediaTimescale != 0
                                                   ? expected.mediaTimescale
                                                   : static_cast<uint32_t>(stream.sampleRate));
    }
    EXPECT_EQ(root.moov->mvex != nullptr, c.fragmented);
    if (root.mfra == nullptr) return;
    // One random-access table per track.
    ASSERT_EQ(root.mfra->tfras.Count(), c.tracks.size());
    for (unsigned i = 0; i < c.tracks.size(); ++i) {
        EXPECT_EQ(root.mfra->tfras.Get(i)->trackId, i + 1);
        EXPECT_GE(root.mfra->tfras.Get(i)->entries.Count(), 1u);
    }
}

void CheckDuration(const MuxerCase& c, const Bytes& muxed, const Probed& probed) {
    TarnWriter w;
    w.Bytes(test::WithProf(muxed));
    test::RetrieverOnFile f(w);
    ASSERT_TRUE(f.opened);
    int64_t duration = -1;
    uint32_t timescale = 0;
    ASSERT_EQ(f.retriever.extractTarnMovieDurationAndTimescale(&duration, &timescale), 1);
    ASSERT_GT(timescale, 0u);
    const double seconds = static_cast<double>(duration) / timescale;
    // ffprobe prints six decimals.
    EXPECT_NEAR(seconds, probed.duration, c.tolerance + 1e-6);
}

// With user metadata in every track: the track properties carry the media languages, and the
// filtering retriever hides the 2-channel track of a language that also has a 5.1 one.
void CheckTrackProperties(const MuxerCase& c, const Bytes& muxed) {
    const Bytes tarn = test::WithTrackMetadata(muxed, c.name);
    ASSERT_FALSE(tarn.empty());
    TarnWriter w;
    w.Bytes(tarn);
    test::TempFile file(w);
    test::RetrieverOnFile plain(w);
    ASSERT_TRUE(plain.opened);
    for (unsigned i = 0; i < c.tracks.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "track " << i + 1);
        const auto* property = plain.retriever.extractTarnTrackProperty(static_cast<int>(i + 1));
        ASSERT_NE(property, nullptr);
        EXPECT_STREQ(property->language.Code(), c.tracks[i].language);
        EXPECT_EQ(property->trackType, std::string(c.tracks[i].handler) == "soun"
                                           ? MtdtAtom::Metadata::TrackProperty::TRACK_TYPE_AUDIO
                                           : MtdtAtom::Metadata::TrackProperty::TRACK_TYPE_VIDEO);
    }
    // Moving the moov changes nothing the muxer's own atoms say.
    TarnWriter withProf;
    withProf.Bytes(test::WithProf(muxed));
    test::TempFile reference(withProf);
    test::RetrieverAnswers moved = test::AnswersOfPath(file.path());
    const test::RetrieverAnswers kept = test::AnswersOfPath(reference.path());
    ASSERT_TRUE(moved.opened);
    EXPECT_EQ(moved.titles, std::vector<std::string>{c.name});
    moved.titles = kept.titles;
    moved.keys.at(1) = kept.keys.at(1);  // the title key
    EXPECT_EQ(moved, kept);

    std::unique_ptr<TarnMetadataRetrieverInterface> filtered(
        TarnMetadataRetrieverInterface::create());
    ASSERT_NE(filtered, nullptr);
    ASSERT_EQ(filtered->setDataSource(file.c_str()), 1);
    EXPECT_EQ(static_cast<int>(filtered->getTarnMetadataTrackCount()), c.visibleTracks);
}

TEST(MuxerFiles, ReadAsTheMuxerWroteThemAndAsFfprobeReadsThem) {
    if (!MuxersAvailable()) GTEST_SKIP() << "ffmpeg, ffprobe or gst-launch-1.0 is missing";
    for (const MuxerCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.File(std::string("out.") + c.extension);
        const Bytes muxed = test::RunMuxer(c.command + "'" + path + "'", path);
        ASSERT_FALSE(muxed.empty()) << "the muxer failed: " << c.command;
        const Probed probed = test::Probe(path);
        ASSERT_TRUE(probed.ok);
        CheckTree(c, muxed, probed);
        CheckDuration(c, muxed, probed);
        CheckTrackProperties(c, muxed);
    }
}

// ffmpeg writes a version 1 movie header when the movie's duration passes 32 bits in its
// timescale (5 s at 10^9 units a second, as a fine timescale gives): its creation time is the
// date ffmpeg was told.
TEST(MuxerFiles, AVersionOneMovieHeaderGivesItsCreationDate) {
    if (!MuxersAvailable()) GTEST_SKIP() << "ffmpeg is missing";
    ScratchDir dir;
    const std::string path = dir.File("out.mp4");
    const Bytes muxed = test::RunMuxer(
        kFfmpeg + std::string("-f lavfi -i testsrc=size=64x48:rate=10:duration=5 -c:v mpeg4 ") +
            "-movie_timescale 1000000000 -metadata creation_time=2013-06-03T16:00:00Z '" + path +
            "'",
        path);
    ASSERT_FALSE(muxed.empty());
    TarnWriter w;
    w.Bytes(test::WithProf(muxed));
    TarnMpeg4File root;
    ASSERT_EQ(test::ParseFile(root, w).result, kResultOk);
    ASSERT_EQ(root.moov->mvhd->version, 1);
    test::RetrieverOnFile f(w);
    ASSERT_TRUE(f.opened);
    const char* date = f.retriever.extractMetadata(5);
    ASSERT_NE(date, nullptr);
    EXPECT_STREQ(date, "20130603T160000.000Z");
}

// A recording over 4 GiB: ffmpeg leaves an 8-byte free atom before the media data so that the
// media data header can grow to the 64-bit form in place. Made so here, with a sparse hole of
// 5 GiB, the file answers as before, and the PROF atom after the hole is found.
TEST(MuxerFiles, SixtyFourBitMediaDataOfARealRecording) {
    if (!MuxersAvailable()) GTEST_SKIP() << "ffmpeg is missing";
    ScratchDir dir;
    const std::string path = dir.File("out.mp4");
    const Bytes muxed = test::RunMuxer(
        kFfmpeg + kVideo + Sine(2) + "-c:v mpeg4 -movflags +faststart '" + path + "'", path);
    ASSERT_FALSE(muxed.empty());
    const std::vector<test::TopAtom> top = test::TopLevelAtoms(muxed);
    ASSERT_EQ(top.size(), 4u);
    ASSERT_EQ(top[1].type, "moov");
    ASSERT_EQ(top[2].type, "free");
    ASSERT_EQ(top[2].size, 8u);
    ASSERT_EQ(top[3].type, "mdat");

    constexpr uint64_t kHole = 5ull << 30;
    const uint64_t mediaEnd = top[3].offset + top[3].size;
    const uint64_t largeSize = 16 + (top[3].size - 8) + kHole;
    Bytes head(muxed.begin(), muxed.begin() + static_cast<long>(mediaEnd));
    TarnWriter header;
    header.U32(1).Fourcc("mdat").U64(largeSize);
    std::copy(header.Data().begin(), header.Data().end(),
              head.begin() + static_cast<long>(top[2].offset));
    const std::string large = dir.Write("large.mp4", head);
    TarnWriter prof;
    WriteProf(prof, ProfContents{});
    const int fd = open(large.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const off_t profAt = static_cast<off_t>(top[2].offset + largeSize);
    EXPECT_EQ(pwrite(fd, prof.Data().data(), prof.Size(), profAt),
              static_cast<ssize_t>(prof.Size()));
    close(fd);

    const std::string reference = dir.Write("reference.mp4", test::WithProf(muxed));
    const test::RetrieverAnswers answers = test::AnswersOfPath(large);
    EXPECT_TRUE(answers.opened);
    EXPECT_EQ(answers, test::AnswersOfPath(reference));
    EXPECT_EQ(answers.channels, (std::vector<int>{-1, 2}));
}

}  // namespace
}  // namespace TARN
