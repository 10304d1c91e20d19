// tarnmake over real media: inputs made by ffmpeg at test time, outputs checked with ffmpeg,
// ffprobe, tarnprobe and the library; the ways a write can fail without leaving a file; and
// manifests alone, their errors and the files they make as tarnprobe reports them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "authoring/PngWriter.h"
#include "authoring/SparseMovie.h"
#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"
#include "retriever/TarnHostHooks.h"
#include "retriever/TarnMetadataRetrieverInterface.h"
#include "tests/tools/support/ProbeReports.h"
#include "tests/tools/support/ToolRunner.h"

namespace TARN::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The standard output of a shell command (its errors go to /dev/null).
std::string Shell(const std::string& command) {
    std::string out;
    // The redirect is added at the very end of the text, so in a list of commands the shell
    // applies it to the last one. A caller that wants a tool's error text has to fold it into the
    // output inside a quoted inner shell, as the full-disk test does.
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    // A pipe that cannot be opened gives the same empty string as a command that prints nothing,
    // and the status that pclose returns is dropped. Callers therefore judge by the text, and a
    // test that needs the exit status has the shell echo it.
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// What ffmpeg decodes of every stream, packet by packet, without re-encoding.
std::string FrameDigests(const std::string& path) {
    // With -c copy the packets go to the framemd5 muxer undecoded, so two equal results mean the
    // same packets with the same timestamps, sizes and hashes. If ffmpeg cannot start, the result
    // is empty, and two such results would compare equal too.
    return Shell("ffmpeg -v error -i " + path + " -map 0 -c copy -f framemd5 -");
}

// This complements FrameDigests, which looks at packets: two files give the same text here when
// ffprobe lists the same streams in the same order, with the same codecs, channel counts and
// durations, and the same duration for the container.
std::string StreamsAndDurations(const std::string& path) {
    return Shell(
        "ffprobe -v error -show_entries stream=index,codec_type,codec_name,channels,"
        "duration:format=duration -of compact " +
        path);
}

// The first `count` bytes of a file.
std::vector<uint8_t> Head(const std::string& path, size_t count) {
    std::vector<uint8_t> bytes(count);
    FILE* f = fopen(path.c_str(), "rb");
    // The count that fread returns becomes the size, so a file shorter than `count` gives just the
    // bytes it has. A file that does not open gives 0 and so an empty vector.
    bytes.resize(f != nullptr ? fread(bytes.data(), 1, count, f) : 0);
    if (f != nullptr) fclose(f);
    return bytes;
}

// A digest of a file.
std::string Digest(const std::string& path) {
    // md5sum is not built with the suite's sanitizers, so hundreds of MiB take a second.
    return Shell("md5sum < '" + path + "'");
}

// Top-level atom types of a file, for layouts.
std::vector<std::string> TopLevel(const std::string& path) {
    std::vector<std::string> types;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return types;
    uint8_t bytes[24];
    // Each turn reads up to 24 bytes: four of size, four of type, and sixteen that may hold a
    // 64-bit size or the name of a uuid atom. Eight are enough to go on, so a tiny last atom is
    // still listed. A seek past the end succeeds, but the read then falls short and ends the loop.
    for (uint64_t at = 0; fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0 &&
                          fread(bytes, 1, sizeof(bytes), f) >= 8;) {
        uint64_t size = uint64_t{bytes[0]} << 24 | uint64_t{bytes[1]} << 16 |
                        uint64_t{bytes[2]} << 8 | uint64_t{bytes[3]};
        // A 32-bit size of 1 says that the real size is the 64-bit number after the type. The
        // bytes 00 00 00 01 00 00 00 00 there give 4294967296, which four bytes could not hold.
        if (size == 1) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | bytes[i];
        }
        std::string type(reinterpret_cast<const char*>(&bytes[4]), 4);
        // A uuid atom is listed by the first four bytes of its 16-byte user type. This is how the
        // vendor atoms appear as PROF and MTSD in the layouts that the tests compare.
        if (type == "uuid") type = std::string(reinterpret_cast<const char*>(&bytes[8]), 4);
        types.push_back(type);
        // A size of 0 means that the atom runs to the end of the file, and 2 to 7 could not cover
        // even the header. The type is already in the list by now. Going on with a size of 0 would
        // read the same atom for ever.
        if (size < 8) break;
        at += size;
    }
    fclose(f);
    return types;
}

std::unique_ptr<TarnMetadataRetrieverInterface> Retriever(const std::string& path,
                                                          const char* language) {
    // The property is set only around create(), so that is the call in which the language has to
    // take effect. It is put back before setDataSource, so that the language of one retriever does
    // not reach the next one made in this process.
    TARN::setProperty("persist.sys.language", language);
    std::unique_ptr<TarnMetadataRetrieverInterface> r(TarnMetadataRetrieverInterface::create());
    TARN::setProperty("persist.sys.language", "");
    // The library answers 1 for a file it takes. Any other answer gives null here, so a test can
    // tell a refused file from one whose metadata is wrong.
    if (r->setDataSource(path.c_str()) != 1) return nullptr;
    return r;
}

// This is a member of a JSON object and not a whole manifest: the tests put the braces round it
// and may add more members after a comma. Two languages let a test see that the title follows the
// language asked for.
const char* kTitles = R"("title": {"eng": "A walk", "fra": "Une promenade"})";

// Fixture for the tests that edit media made by ffmpeg. Inputs, manifest, icon and outputs share
// one scratch directory per test, and a manifest names icon.png in it without a path.
class TarnmakeMedia : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // This runs once, before the first test of the suite, so the answer is kept in a static
        // member that SetUp reads for each test.
        sHasFfmpeg = !Shell("command -v ffmpeg && command -v ffprobe").empty();
    }
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so nothing below is
        // made on a machine without ffmpeg.
        if (!sHasFfmpeg) GTEST_SKIP() << "ffmpeg is not installed";
        // The lambda is called on the spot and hands the PNG bytes to Write. At 160 by 120 the
        // icon has 19,200 pixels, exactly the limit that the warning about a 64x64 icon names, so
        // it draws no such warning itself.
        mDir.Write("icon.png", [] {
            std::vector<uint8_t> png;
            EncodePng(GradientImage(160, 120), {}, &png);
            return png;
        }());
    }

    // An input made by ffmpeg from test sources: two seconds of video and AAC.
    std::string Ffmpeg(const std::string& name, const std::string& options) {
        const std::string path = mDir.File(name);
        // The picture is input 0 and the 440 Hz tone input 1, which is what -map 0 and -map 1 in
        // the options refer to. The options come after both inputs and so apply to the output,
        // unless they begin with another -i, which then becomes input 2, as for the subtitles.
        Shell(
            "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
            "-f lavfi -i sine=frequency=440:duration=2 " +
            options + " " + path);
        // Shell drops the errors and the status of ffmpeg, so the presence of the file is the sign
        // that it worked. On a failure the options in the message tell which input could not be
        // made.
        EXPECT_TRUE(std::filesystem::exists(path)) << options;
        return path;
    }

    // The manifest path has to be the first argument, so it is put before the options of the
    // caller; `args` is taken by value for that. Each call writes over the same m.json, so a test
    // can use many manifests in turn but cannot go back to an earlier one on disk.
    ToolRun Make(const std::string& manifest, std::vector<std::string> args) {
        const std::string path = mDir.Write("m.json", manifest);
        args.insert(args.begin(), path);
        return RunTool("tarnmake", args);
    }

    static bool sHasFfmpeg;
    ScratchDir mDir;
};

bool TarnmakeMedia::sHasFfmpeg = false;

// Each case is one way of laying out the same two streams. After the edit the test compares
// packets and stream facts with the input, then the order of the atoms, then what the library
// answers, and last the text that tarnprobe prints.
TEST_F(TarnmakeMedia, KeepsEveryStreamOfEveryLayoutAndAddsTheManifest) {
    struct Case {
        const char* name;
        const char* ffmpeg;
        std::vector<std::string> flags;
        int channels;
    };
    // The two sources give 50 frames at 25 a second. With -g 10 there is a key frame at least
    // every ten frames, so the cases with frag_keyframe, which start a fragment at a key frame,
    // have several fragments and not just one.
    const std::string video = "-map 0 -map 1 -c:v libx264 -g 10 -pix_fmt yuv420p -c:a aac";
    const Case cases[] = {
        {"end.mp4", " -ac 2", {}, 2},
        {"end-first.mp4", " -ac 2", {"--faststart"}, 2},
        {"fast.mp4", " -ac 2 -movflags faststart", {}, 2},
        {"fragments.mp4", " -ac 2 -movflags frag_keyframe", {}, 2},
        {"fragments.ismv", " -ac 2 -f ismv", {"--faststart"}, 2},
        {"surround.mp4", " -ac 6", {}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = Ffmpeg(c.name, video + c.ffmpeg);
        const std::string out = mDir.File(std::string("out-") + c.name);
        std::vector<std::string> args{"--media", in, "-o", out};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        // Track 2 is the sound, since the video is mapped first and the tracks are numbered from
        // 1. The manifest gives something to each place that can hold it: titles and an icon to
        // the movie, and a title to one track.
        const ToolRun made = Make(std::string("{") + kTitles + R"(,
            "icons": [{"language": "eng", "artworks": ["icon.png"]}],
            "tracks": [{"track_id": 2, "title": {"eng": "Sound"}}]})",
                                  args);
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(made.err, "");

        EXPECT_EQ(FrameDigests(out), FrameDigests(in));
        // This guards the comparison above, which two empty digests would pass as well.
        EXPECT_NE(FrameDigests(in), "");
        EXPECT_EQ(StreamsAndDurations(out), StreamsAndDurations(in));

        const std::vector<std::string> layout = TopLevel(out);
        const auto moov = std::find(layout.begin(), layout.end(), "moov");
        ASSERT_NE(moov, layout.end());
        EXPECT_EQ(*(moov + 1), "PROF");  // the Tarn atoms follow the moov
        EXPECT_EQ(*(moov + 2), "MTSD");
        // A fragmented file has several mdat atoms. The first one is what counts for the question
        // whether the moov comes before the media.
        const auto media = std::find(layout.begin(), layout.end(), "mdat");
        const bool moovFirst = moov < media;
        // The input counts as moov-first when its moov is the second or third atom, that is, right
        // after the first atom or with one more between them.
        const bool wasFirst = TopLevel(in)[1] == "moov" || TopLevel(in)[2] == "moov";
        // The moov stays on its side of the media unless --faststart moves it to the front. So
        // end.mp4 keeps it at the end, end-first.mp4 gets it in front through its flag, and
        // fast.mp4 has it there without a flag because the input did. Here a case with flags is
        // always one with --faststart.
        EXPECT_EQ(moovFirst, wasFirst || !c.flags.empty());

        auto english = Retriever(out, "en");
        ASSERT_NE(english, nullptr);
        // Key 7 answers with the title in the language the retriever was made with. One file
        // therefore gives two answers: "en" picks the eng title, and "fr" below picks the fra one.
        EXPECT_STREQ(english->extractMetadata(7), "A walk");
        EXPECT_STREQ(Retriever(out, "fr")->extractMetadata(7), "Une promenade");
        EXPECT_STREQ(english->extractMetadata(18), "160");  // from the derived profile
        EXPECT_STREQ(english->extractMetadata(10), "2");
        KelList<ByteStream> icons;
        EXPECT_EQ(english->extractTarnIconImage(0, &icons), 1);
        int audio = 0;
        int graphics = 0;
        ASSERT_EQ(english->extractTarnDefaultTrackID(&audio, &graphics), 1);
        EXPECT_EQ(audio, 2);  // the track property records make the default track known
        const auto* property = english->extractTarnTrackProperty(1);
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->trackType, MtdtAtom::Metadata::TrackProperty::TRACK_TYPE_VIDEO);
        // The size is asserted first because the next statement takes entry 0 and casts it with
        // static_cast, which checks nothing at run time. The cast holds because track 2 is the
        // sound track.
        auto* entries = english->extractSampleEntries(2);
        ASSERT_TRUE(entries != nullptr && entries->size() == 1);
        EXPECT_EQ(static_cast<StsdAtom::MP4AudioSampleEntry*>((*entries)[0])->channelCount,
                  static_cast<uint32_t>(c.channels));

        const std::string report = Shell(ToolShellCommand("tarnprobe") + " " + out);
        EXPECT_THAT(report, HasSubstr("A walk"));
        EXPECT_THAT(report, HasSubstr("Une promenade"));
        EXPECT_THAT(report, HasSubstr("Sound"));
        EXPECT_THAT(report, HasSubstr("160x120"));
    }
}

TEST_F(TarnmakeMedia, AnEditReplacesTheVendorAtomsAndInPlaceKeepsTheName) {
    const std::string in = Ffmpeg("film.mp4", "-map 0 -map 1 -c:v libx264 -c:a aac");
    const std::string first = mDir.File("first.mp4");
    ASSERT_EQ(Make(std::string("{") + kTitles + "}", {"--media", in, "-o", first}).status, 0);
    const std::string digests = FrameDigests(in);

    // The second run takes the output of the first as its media and writes over it. Its manifest
    // has a German title alone, so an English or French title found afterwards could only have
    // survived from the first run.
    const ToolRun edited =
        Make(R"({"title": {"deu": "Ein Spaziergang"}})", {"--media", first, "--in-place"});
    ASSERT_EQ(edited.status, 0) << edited.err;
    const std::vector<std::string> layout = TopLevel(first);
    // The count matters, not just the presence: a second copy added behind the first could go
    // unseen by a reader that stops at the first one.
    EXPECT_EQ(std::count(layout.begin(), layout.end(), "PROF"), 1);
    EXPECT_EQ(std::count(layout.begin(), layout.end(), "moov"), 1);
    EXPECT_EQ(FrameDigests(first), digests);
    EXPECT_STREQ(Retriever(first, "de")->extractMetadata(7), "Ein Spaziergang");
    // The old titles went with the old USMT atom.
    EXPECT_STREQ(Retriever(first, "fr")->extractMetadata(7), "Ein Spaziergang");
    // Editing again changes nothing: the vendor atoms are replaced, never added to.
    const std::vector<uint8_t> once = ReadBytes(first);
    ASSERT_EQ(
        Make(R"({"title": {"deu": "Ein Spaziergang"}})", {"--media", first, "--in-place"}).status,
        0);
    EXPECT_TRUE(ReadBytes(first) == once);
}

TEST_F(TarnmakeMedia, ChecksWhatADeviceWouldNotShowAndStrictMakesItAnError) {
    // Two English audio tracks: the filter shows the 6-channel one only.
    const std::string in = Ffmpeg("two.mp4",
                                  "-map 0 -map 1 -map 1 -c:v libx264 -c:a aac -ac:a:0 2 -ac:a:1 6 "
                                  "-metadata:s:a language=eng");
    mDir.Write("not-a-png.jpg", std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0, 0});
    // Each part of the manifest trips one check: fra has a record of type 1000 but no title, 64 by
    // 64 is 4,096 pixels where 19,200 are wanted, and the six bytes of not-a-png.jpg do not begin
    // with the PNG signature. The icon.png in third place is the control, and "icon 2" must not be
    // named.
    const std::string manifest = R"({"title": {"eng": "Two"},
        "metadata": [{"type": 1000, "language": "fra", "text": "Note"}],
        "icons": [{"language": "eng", "artworks": [{"png": {"width": 64, "height": 64}},
                                                   "not-a-png.jpg", "icon.png"]}]})";
    const std::string out = mDir.File("out.mp4");
    const ToolRun warned = Make(manifest, {"--media", in, "-o", out});
    // Without --strict the problems are reported as warnings, the status stays 0 and the file is
    // written. The strict run below gets the same manifest and the same media.
    EXPECT_EQ(warned.status, 0);
    EXPECT_THAT(warned.err, HasSubstr("warning: language fra has records but no title"));
    EXPECT_THAT(warned.err,
                HasSubstr("icon 0 of the eng icon record 0 is 64x64, below the 19,200"));
    EXPECT_THAT(warned.err, HasSubstr("icon 1 of the eng icon record 0 is not a PNG"));
    EXPECT_THAT(warned.err, Not(HasSubstr("icon 2")));
    EXPECT_THAT(warned.err, HasSubstr("audio track 2 (eng, 2 channels) is hidden by the audio "
                                      "filter, which shows one audio track per language: track 3 "
                                      "(6 channels) for eng"));
    EXPECT_TRUE(std::filesystem::exists(out));

    const std::string strictOut = mDir.File("strict.mp4");
    const ToolRun strict = Make(manifest, {"--media", in, "--strict", "-o", strictOut});
    EXPECT_EQ(strict.status, 1);
    EXPECT_THAT(strict.err, HasSubstr("error: language fra"));
    // The four are those of the first run: the fra language without a title, icon 0, icon 1 and
    // the hidden audio track 2. They are counted together, so the run does not stop at the first.
    EXPECT_THAT(strict.err, HasSubstr("--strict: nothing written (4 problems)"));
    EXPECT_FALSE(std::filesystem::exists(strictOut));
}

TEST_F(TarnmakeMedia, AnAudioLayoutTheLibraryRefusesIsNamedWithItsTrack) {
    // 5.1 in a program_config_element at 44.1 kHz: the library takes 48 and 24 kHz only.
    TarnFileSpec file;
    // The file comes from the authoring library and not from ffmpeg, because the test needs full
    // control of the audio configuration inside the esds. The track ID is 4, so the ID in the
    // message cannot be mistaken for a position in the list.
    file.movie.tracks = {AudioTrack(4, "eng")};
    ProgramConfig pce;
    // Index 4 stands for 44,100 Hz in the MPEG-4 table of sampling frequencies, where 48,000 is
    // index 3 and 24,000 is index 6.
    pce.samplingFrequencyIndex = 4;
    file.movie.tracks[0].audio[0].esds->decoderSpecificInfo = AudioSpecificConfigWithPce(pce);
    const std::string in = mDir.Write("pce.mp4", TarnFileBytes(file).Data());
    // With --media an empty manifest is enough, since the tracks come from the media. The refusal
    // by the library is a warning here, so the status is 0, and the message has to carry what a
    // user needs to find the track.
    const ToolRun run = Make("{}", {"--media", in, "-o", mDir.File("out.mp4")});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.err, HasSubstr("warning: the library refuses the file (result 34"));
    EXPECT_THAT(run.err, HasSubstr("audio track 4: AAC object type 2, channel configuration 0 "
                                   "with a program_config_element of 2 front, 0 side, 1 back "
                                   "and 1 LFE elements (sampling frequency index 4)"));
    // The message also offers a command that encodes the audio again as six channels and copies
    // the rest. It holds the path of the input, so it can be run as it stands.
    EXPECT_THAT(run.err, HasSubstr("ffmpeg -i " + in + " -map 0 -c copy -c:a aac -ac 6"));
}

TEST_F(TarnmakeMedia, ManifestTracksNameMediaTracksAndMustAgreeWithThem) {
    const std::string in = Ffmpeg("film.mp4", "-map 0 -map 1 -c:v libx264 -c:a aac");
    struct Case {
        const char* manifest;
        const char* message;
    };
    // The input has a video track 1 and a sound track 2 with one channel, and its movie header
    // counts 1000 units a second. Each manifest contradicts one of these facts, leaves out the ID
    // that ties an entry to a track, names a track twice, or gives what the media must give.
    const Case cases[] = {
        {R"({"tracks": [{"track_id": 9}]})", "manifest.tracks[0].track_id: names no track"},
        {R"({"tracks": [{"title": "x"}]})", "manifest.tracks[0].track_id: is required"},
        {R"({"tracks": [{"track_id": 2}, {"track_id": 2}]})", "names a track an earlier entry"},
        {R"({"tracks": [{"track_id": 2, "channels": 6}]})",
         "manifest.tracks[0].channels: is 6 where the media's track 2 has 1"},
        {R"({"tracks": [{"track_id": 1, "handler": "soun"}]})",
         "manifest.tracks[0].handler: is \"soun\" where the media's track 1 has \"vide\""},
        {R"({"timescale": 7})", "manifest.timescale: is 7 where the media's movie header has 1000"},
        {R"({"fragments": {}})", "manifest.fragments: comes from the media"},
    };
    for (const Case& c : cases) {
        // The cases share one output name without --force. That works because each run has to fail
        // and so leaves no file for the next one to trip over.
        const ToolRun run = Make(c.manifest, {"--media", in, "-o", mDir.File("out.mp4")});
        EXPECT_EQ(run.status, 1) << c.manifest;
        EXPECT_THAT(run.err, HasSubstr(c.message)) << c.manifest;
    }
}

// The report of a file, without the line that names it.
std::string ReportWithoutName(const std::string& path) {
    std::string report = Shell(ToolShellCommand("tarnprobe") + " -f json --all-tracks " + path);
    // The original and the copy have different names, so whole reports could never be equal. The
    // text from the "file" key up to the end of its line is cut, which relies on a report with one
    // key to a line. Without the key the report is compared as it is.
    const size_t name = report.find("\"file\"");
    return name == std::string::npos ? report : report.erase(name, report.find('\n', name) - name);
}

TEST_F(TarnmakeMedia, AProbedManifestMakesTheFileAgain) {
    const std::string demo = mDir.File("demo.tarn");
    ASSERT_EQ(RunTool("tarnmake", {"--demo", "-o", demo}).status, 0);
    const std::string film = mDir.File("film.mp4");
    ASSERT_EQ(Make(std::string("{") + kTitles + R"(, "icons": [{"artworks": ["icon.png"]}],
                    "tracks": [{"track_id": 2, "title": "Sound"}]})",
                   {"--media", Ffmpeg("in.mp4", "-map 0 -map 1 -c:v libx264 -c:a aac"), "-o", film})
                  .status,
              0);
    // A fragmented movie: the library's duration comes from its fragments, the manifest's from
    // the movie header.
    const std::string fragmented = mDir.File("fragmented.mp4");
    ASSERT_EQ(Make("{}", {"--media",
                          Ffmpeg("frag.mp4",
                                 "-map 0 -map 1 -c:v libx264 -g 10 -c:a aac "
                                 "-movflags frag_keyframe"),
                          "-o", fragmented})
                  .status,
              0);
    for (const std::string& original : {demo, film, fragmented}) {
        // The three files are the demo, a film with titles and an icon, and a fragmented film.
        // Each one is turned into a manifest and made again with itself as the media, so a fact
        // that tarnprobe reports but the manifest loses shows up as a difference.
        const ToolRun probed = RunTool("tarnprobe", {"-f", "manifest", original});
        ASSERT_EQ(probed.status, 0) << probed.err;
        const std::string manifest = mDir.Write("probed.json", probed.out);
        const std::string again = original + ".again";
        const ToolRun made = RunTool("tarnmake", {manifest, "--media", original, "-o", again});
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(ReportWithoutName(again), ReportWithoutName(original)) << original;
        // Two reports of a refused file could be equal as well, so the acceptance is checked on
        // its own.
        EXPECT_THAT(ReportWithoutName(again), HasSubstr("\"accepted\": true"));
    }
    // Without media the demo's manifest writes a file the library answers for alike.
    const std::string manifest =
        mDir.Write("demo.json", RunTool("tarnprobe", {"-f", "manifest", demo}).out);
    const std::string bare = mDir.File("bare.tarn");
    ASSERT_EQ(RunTool("tarnmake", {manifest, "-o", bare}).status, 0);
    EXPECT_EQ(ReportWithoutName(bare), ReportWithoutName(demo));
}

// ---------------------------------------------------------------------------------------------
// The edit round trip: `tarnprobe -f manifest F > m.json; tarnmake m.json --media F -o G`

uint64_t BigEndian(const std::vector<uint8_t>& b, size_t at, size_t width) {
    uint64_t value = 0;
    // The first byte is the most significant: 00 00 01 2C gives 300. Bytes beyond the end of the
    // vector are left out and not read, so a number cut off by the end of the file is made from
    // the bytes that are there.
    for (size_t i = 0; i < width && at + i < b.size(); ++i) value = value << 8 | b[at + i];
    return value;
}

// The atoms among `bytes[begin, end)`: type, where the payload starts, where the atom ends.
struct Atom {
    std::string type;
    // The payload begins 8 bytes after the start of the atom, or 16 with a 64-bit size. For a uuid
    // atom it begins with the 16 bytes of the user type.
    size_t payload;
    size_t end;
};
std::vector<Atom> AtomsIn(const std::vector<uint8_t>& bytes, size_t begin, size_t end) {
    std::vector<Atom> atoms;
    // The walk covers one level. To go deeper, a caller passes the payload and end of an atom as
    // the new range. Fewer than eight bytes at the end cannot hold a header and are ignored.
    for (size_t at = begin; at + 8 <= end;) {
        uint64_t size = BigEndian(bytes, at, 4);
        size_t header = 8;
        if (size == 1) {
            size = BigEndian(bytes, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            // A size of 0 means that the atom fills the rest of the range, so it becomes the last
            // one.
            size = end - at;
        }
        // A size that is smaller than its own header or reaches past the range ends the walk, and
        // the atoms found so far are kept. Since `at` never passes `end`, the subtraction cannot
        // wrap, and an accepted atom moves `at` on by at least 8, so the loop comes to an end.
        if (size < header || size > end - at) break;
        atoms.push_back({std::string(reinterpret_cast<const char*>(&bytes[at + 4]), 4), at + header,
                         at + static_cast<size_t>(size)});
        at += static_cast<size_t>(size);
    }
    return atoms;
}

// The iterator at byte `offset` of `bytes`.
std::vector<uint8_t>::const_iterator At(const std::vector<uint8_t>& bytes, size_t offset) {
    // Iterators take a signed offset, so the conversion from size_t is made here once for the
    // callers.
    return bytes.begin() + static_cast<std::ptrdiff_t>(offset);
}

// The payload of every USMT atom of a file, named by its place: "movie", "track 2".
std::vector<std::pair<std::string, std::vector<uint8_t>>> UserMetadataAtoms(
    const std::string& path) {
    const std::vector<uint8_t> b = ReadBytes(path);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> found;
    auto usmt = [&](const Atom& a, const std::string& place) {
        // The length is tested before the bytes, so that std::equal has sixteen bytes to read
        // inside the atom. What is stored begins after those sixteen, since they are the same for
        // each USMT atom.
        if (a.type == "uuid" && a.end - a.payload >= 16 &&
            std::equal(kUsmtUuid.begin(), kUsmtUuid.end(), At(b, a.payload))) {
            found.emplace_back(place, std::vector<uint8_t>(At(b, a.payload + 16), At(b, a.end)));
        }
    };
    // The walk goes from the moov to its children, where the movie's own USMT atom sits, and from
    // each trak to its children for those of the tracks. The results keep the order of the file.
    for (const Atom& moov : AtomsIn(b, 0, b.size())) {
        if (moov.type != "moov") continue;
        for (const Atom& child : AtomsIn(b, moov.payload, moov.end)) {
            usmt(child, "movie");
            if (child.type != "trak") continue;
            // The name is set when the tkhd is met, so a USMT atom that came before it in its trak
            // would be listed under this placeholder.
            std::string place = "track ?";
            for (const Atom& a : AtomsIn(b, child.payload, child.end)) {
                // The payload of a tkhd starts with one byte of version and three of flags,
                // followed by two times. In version 0 the times have 4 bytes each, which puts the
                // track ID at 4 + 4 + 4 = 12; in version 1 they have 8 each, which puts it at 4 +
                // 8 + 8 = 20.
                if (a.type == "tkhd") {
                    place = "track " + std::to_string(BigEndian(
                                           b, a.payload + (b[a.payload] == 1 ? 20 : 12), 4));
                }
                usmt(a, place);
            }
        }
    }
    return found;
}

struct RoundTrip {
    ToolRun probed;  // tarnprobe -f manifest
    ToolRun made;    // tarnmake over the same file
    // The path that tarnmake was told to write, which is the name of the original with ".again"
    // added. Whether this trip wrote it is for made.status to say.
    std::string again;
};

RoundTrip ProbeAndMakeAgain(const std::string& original, const ScratchDir& dir,
                            const std::vector<std::string>& options = {}) {
    // No status is checked in here: both runs are handed back, and the caller asserts on them with
    // its own messages.
    RoundTrip trip;
    trip.probed = RunTool("tarnprobe", {"-f", "manifest", original});
    const std::string manifest = dir.Write("round-trip.json", trip.probed.out);
    trip.again = original + ".again";
    // The options include --force because one original may make the trip more than once under the
    // same output name, as in the hostile records test, which goes once without --strict and once
    // with it.
    std::vector<std::string> args{manifest, "--media", original, "-o", trip.again, "--force"};
    args.insert(args.end(), options.begin(), options.end());
    trip.made = RunTool("tarnmake", args);
    return trip;
}

// Real files: a starter manifest from the muxer's file, a title and an icon added, the Tarn
// file made, and its round trip gives every USMT atom again, byte for byte.
TEST_F(TarnmakeMedia, TheRoundTripOfRealFilesGivesTheirUserMetadataByteForByte) {
    // The subtitles have to be on disk before the list of cases is built, since ffmpeg runs for
    // each entry while the list is being filled.
    mDir.Write("subtitles.srt", std::string("1\n00:00:00,000 --> 00:00:01,000\nHello\n"));
    struct Case {
        const char* name;
        std::string path;
    };
    std::vector<Case> cases = {
        {"ffmpeg mp4", Ffmpeg("plain.mp4", "-map 0 -map 1 -c:v libx264 -c:a aac")},
        {"ffmpeg mov, languages unspecified (0x7FFF)",
         Ffmpeg("plain.mov", "-map 0 -map 1 -c:v mpeg4 -c:a aac")},
        {"ffmpeg mov with a timecode track",
         Ffmpeg("timecode.mov", "-map 0 -map 1 -c:v mpeg4 -c:a aac -timecode 01:00:00:00")},
        {"ffmpeg mp4 with a subtitle track",
         Ffmpeg("subtitled.mp4", "-i " + mDir.File("subtitles.srt") +
                                     " -map 0 -map 1 -map 2 -c:v libx264 -c:a aac -c:s mov_text "
                                     "-metadata:s:a:0 language=fra")},
        {"ffmpeg mp4, AAC 7.1 (channel configuration 7)",
         Ffmpeg("seven-one.mp4", "-map 1 -c:a aac -ac 8")},
        {"ffmpeg mov, AAC 7.1 (the esds in a wave atom)",
         Ffmpeg("seven-one.mov", "-map 1 -c:a aac -ac 8")},
        {"ffmpeg mov, AAC at 96 kHz (sound description version 2)",
         Ffmpeg("high-rate.mov", "-map 1 -c:a aac -ar 96000")},
        {"ffmpeg fragmented", Ffmpeg("fragmented.mp4",
                                     "-map 0 -map 1 -c:v libx264 -g 10 -c:a aac "
                                     "-movflags frag_keyframe")},
        {"ffmpeg fragmented, no mfra",
         Ffmpeg("no-mfra.mp4",
                "-map 1 -c:a aac -movflags frag_keyframe+empty_moov+skip_trailer "
                "-frag_duration 500000")},
        {"ffmpeg cmaf", Ffmpeg("cmaf.mp4", "-map 1 -c:a aac -movflags cmaf -frag_duration 500000")},
        {"ffmpeg ismv", Ffmpeg("smooth.ismv", "-map 1 -c:a aac -f ismv")},
        {"ffmpeg ipod", Ffmpeg("ipod.m4a", "-map 1 -c:a aac -f ipod")},
        {"ffmpeg 3gp", Ffmpeg("mobile.3gp", "-map 1 -c:a aac -ar 16000 -f 3gp")},
    };
    // GStreamer is optional and adds files from other muxers. Where it is missing, the test is
    // content with the cases from ffmpeg.
    if (!Shell("command -v gst-launch-1.0").empty()) {
        // The first text is put into the pipeline as it stands, so it can carry a property such as
        // the fragment duration, and it is also the name of the case in a failure message.
        for (const auto& [muxer, name] : {std::pair<const char*, const char*>{"qtmux", "qt.mov"},
                                          {"mp4mux", "mp4.mp4"},
                                          {"mp4mux fragment-duration=500", "fragmented-gst.mp4"}}) {
            const std::string gst = mDir.File(name);
            Shell("gst-launch-1.0 -q audiotestsrc num-buffers=50 ! audioconvert ! avenc_aac ! " +
                  std::string(muxer) + " ! filesink location=" + gst);
            cases.push_back({muxer, gst});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(std::filesystem::exists(c.path));
        // The plain file from the muxer has no vendor atoms, and tarnprobe says so on its error
        // output while still giving a manifest. That manifest lists the tracks with their IDs,
        // which is what tarnmake needs to match the entries with the media.
        const ToolRun starter = RunTool("tarnprobe", {"-f", "manifest", c.path});
        ASSERT_EQ(starter.status, 0) << starter.err;
        EXPECT_THAT(starter.err, HasSubstr("no Tarn atoms"));
        nlohmann::json manifest = nlohmann::json::parse(starter.out);
        ASSERT_FALSE(manifest["tracks"].empty()) << starter.out;
        for (const auto& track : manifest["tracks"]) EXPECT_TRUE(track.contains("track_id"));
        manifest["title"] = c.name;
        // The braces spell [{"artworks": ["<dir>/icon.png"]}]. The JSON library takes a list as an
        // object when each item is a pair that starts with a string, and otherwise as an array, so
        // taking away one level of braces would change the shape.
        manifest["icons"] = {{{"artworks", {mDir.File("icon.png")}}}};
        const std::string tarn = c.path + ".tarn";
        // Under --strict a single warning would make the run fail, so status 0 also says that the
        // starter manifest with its title and icon raises none.
        const ToolRun made = Make(manifest.dump(), {"--media", c.path, "-o", tarn, "--strict"});
        ASSERT_EQ(made.status, 0) << made.err;

        const RoundTrip trip = ProbeAndMakeAgain(tarn, mDir, {"--strict"});
        ASSERT_EQ(trip.probed.status, 0) << trip.probed.err;
        // The name not_carried in a manifest marks data of the file that the manifest could not
        // hold. It must not appear here, since the atoms are to come back in full.
        EXPECT_THAT(trip.probed.out, Not(HasSubstr("not_carried")));
        ASSERT_EQ(trip.made.status, 0) << trip.made.err;
        const auto atoms = UserMetadataAtoms(tarn);
        EXPECT_GE(atoms.size(), 2u);  // the movie's and at least one track's
        // The pairs hold the place as well as the bytes, so an atom that came back under another
        // track would fail the comparison.
        EXPECT_EQ(UserMetadataAtoms(trip.again), atoms);
        // The packets are compared with the first file from the muxer, two runs of tarnmake back.
        // The report is compared with the Tarn file instead, because the first file had neither
        // the title nor the icon.
        EXPECT_EQ(FrameDigests(trip.again), FrameDigests(c.path));
        EXPECT_EQ(ReportWithoutName(trip.again), ReportWithoutName(tarn));
    }
}

// A manifest may date the user's own encode and give a track another language: the headers
// change (as ffmpeg's own -metadata creation_time changes them), the media does not.
TEST_F(TarnmakeMedia, DatesAndLanguagesAreWrittenIntoTheMediaHeaders) {
    const std::string in = Ffmpeg("film.mov", "-map 0 -map 1 -c:v mpeg4 -c:a aac");
    struct Case {
        uint64_t creationTime;
        const char* iso;  // as ffprobe prints it
    };
    // The times count seconds from the start of 1904, which is 2,082,844,800 seconds before 1970:
    // 3,786,912,000 less that is 1,704,067,200, the first second of 2024. The other value,
    // 5,000,000,000, is above 4,294,967,295 and so does not fit a 32-bit time field.
    for (const Case& c :
         {Case{3786912000u, "2024-01-01T00:00:00"}, Case{5000000000u, "2062-06-10T08:53:20"}}) {
        SCOPED_TRACE(c.creationTime);
        const std::string out = mDir.File("dated.mov");
        const ToolRun made = Make(R"({"creation_time": )" + std::to_string(c.creationTime) +
                                      R"(, "tracks": [{"track_id": 2, "language": "fra"}]})",
                                  {"--media", in, "-o", out, "--force"});
        ASSERT_EQ(made.status, 0) << made.err;
        const std::string tags = Shell(
            "ffprobe -v error -show_entries format_tags=creation_time:stream_tags=creation_time,"
            "language -of compact " +
            out);
        // The text is compared whole, so a tag too many fails like a missing one. The video stream
        // has no language in it, because the manifest gives one to track 2 alone.
        EXPECT_EQ(tags, "stream|tag:creation_time=" + std::string(c.iso) +
                            ".000000Z\nstream|tag:creation_time=" + c.iso +
                            ".000000Z|tag:language=fra\nformat|tag:creation_time=" + c.iso +
                            ".000000Z\n");
        EXPECT_EQ(FrameDigests(out), FrameDigests(in));
        // The round trip of the dated file changes nothing more.
        const RoundTrip trip = ProbeAndMakeAgain(out, mDir);
        ASSERT_EQ(trip.made.status, 0) << trip.made.err;
        // Whole files are compared here, not just tags: a manifest probed from the dated file asks
        // for the dates and languages already in its headers, so making the file again has nothing
        // to change.
        EXPECT_EQ(Digest(trip.again), Digest(out));
    }
}

// The encoding and the bytes are set apart from each other, which lets a case label bytes as text
// that are no text at all. The fields not named here keep their defaults.
TARN::MetadataRecord Raw(uint32_t type, uint16_t encoding, const ByteVector& value) {
    TARN::MetadataRecord record;
    record.type = type;
    record.encodingType = encoding;
    record.value = value;
    return record;
}

// Tarn files with what a manifest must carry exactly, or name: each comes back with its USMT
// atoms byte for byte, or tarnmake names what was lost and --strict refuses to write.
TEST(TarnmakeRoundTrip, HostileRecordsComeBackByteForByteOrAreNamed) {
    std::vector<uint8_t> png;
    EncodePng(GradientImage(160, 120), {}, &png);
    std::vector<uint8_t> otherPng;
    EncodePng(SolidImage(200, 100, 1, 2, 3), {}, &otherPng);
    // Puts both pictures into the file, then the index that refers to them, then the records that
    // use them. The pictures go first because SampleEntries reads them back from the file. The
    // file must already have a movie USMT atom with records, which the loop below provides before
    // it calls a case.
    auto withArtworks = [&](TarnFileSpec* f, std::vector<TARN::MetadataRecord> records) {
        f->mtsd = std::vector<ByteVector>{png, otherPng};
        f->movie.usmt->sampleIndex = SampleIndex{0, 0, 1, SampleEntries(*f->mtsd)};
        for (auto& r : records) f->movie.usmt->records->push_back(r);
    };
    struct Case {
        const char* name;
        // Called on the common base of the loop, so a case may add to the movie's records or put
        // another USMT atom in place of a track's.
        std::function<void(TarnFileSpec*)> change;
        const char* named;  // null: the USMT atoms come back as they were
    };
    const Case cases[] = {
        {"a language flag",
         [](TarnFileSpec* f) {
             auto r = TextRecord(1, "fra", "Le titre");
             r.languageFlag = true;
             f->movie.usmt->records->push_back(r);
         },
         nullptr},
        {"raw bytes with a text encoding, an odd count",
         [](TarnFileSpec* f) {
             f->movie.usmt->records->push_back(Raw(3, 2, {0x00, 0xff, 0x10}));
         },
         nullptr},
        {"a text that ends in a zero unit",
         [](TarnFileSpec* f) {
             // The bytes are an "A" followed by a unit of zero. Taking the zero for a terminator
             // would give back two bytes where the file has four.
             f->movie.usmt->records->push_back(Raw(5, 1, {0, 0x41, 0, 0}));
         },
         nullptr},
        {"an odd count that ends in two zero bytes",
         [](TarnFileSpec* f) {
             f->movie.usmt->records->push_back(Raw(6, 3, {0, 0x41, 0, 0, 0}));
         },
         nullptr},
        {"an unpaired surrogate",
         [](TarnFileSpec* f) {
             // D800 is the first half of a surrogate pair with no second half. It is not valid
             // UTF-16, so it has no faithful form as JSON text and has to be carried another way.
             f->movie.usmt->records->push_back(Raw(7, 1, {0xd8, 0x00}));
         },
         nullptr},
        {"numbers, a chapter index and raw bytes",
         [](TarnFileSpec* f) {
             auto& r = *f->movie.usmt->records;
             // The values sit where a careless conversion would show: -2 loses its sign if read as
             // unsigned, and 4294967295 is the largest number that 32 bits hold.
             r.push_back(Int16Record(-2));
             r.push_back(Uint32Record(0x0A0B, 4294967295u));
             r.push_back(ChapterIndexRecord({{1, 2, {0, 9000}}, {3, 4, {5}}}));
             r.push_back(RawRecord(1000, {1, 2, 3}));
         },
         nullptr},
        {"a movie-level track property with both extras",
         [](TarnFileSpec* f) { f->movie.usmt->records->push_back(TrackPropertyRecord(5, 7, 300)); },
         nullptr},
        {"a track property with extras after a title",
         [](TarnFileSpec* f) {
             f->movie.tracks[1].usmt =
                 UserMetadata{std::nullopt,
                              std::vector<TARN::MetadataRecord>{TextRecord(1, "eng", "Sound"),
                                                                TrackPropertyRecord(1, 9, 65535)},
                              std::nullopt};
         },
         nullptr},
        {"a track without a property record",
         [](TarnFileSpec* f) {
             f->movie.tracks[0].usmt = UserMetadata{
                 std::nullopt, std::vector<TARN::MetadataRecord>{TextRecord(1, "eng", "Picture")},
                 std::nullopt};
         },
         nullptr},
        {"records of another type with the artwork encoding, among icons",
         [&](TarnFileSpec* f) {
             // The two records refer to {1, 1} and then {1, 2}, so the references follow the order
             // of the sample table and can be given back. The case at the end of the list has them
             // the other way round.
             withArtworks(f, {ArtworkRecord(MetadataType::kIconImage, "eng", {{1, 1}}),
                              ArtworkRecord(0x0B00, "deu", {{1, 2}}, 3)});
         },
         nullptr},
        {"definitions with their own encoding and bytes that are not text",
         [](TarnFileSpec* f) {
             f->movie.usmt->definitions =
                 std::vector<MetadataDefinition>{Definition(1000, "eng", Utf16Bytes("Mood")),
                                                 Definition(1001, "fra", {0x00, 0x41, 0x42}, 5)};
         },
         nullptr},
        {"a record language that is not three letters",
         [](TarnFileSpec* f) { f->movie.usmt->records->push_back(TextRecord(1, "`ab", "x")); },
         "record of type 1 #1: its language is not three letters"},
        {"artwork references out of the order of the sample table",
         [&](TarnFileSpec* f) {
             // The eng icon refers to {1, 2} and the fra one after it to {1, 1}, against the order
             // of the table. A manifest lists artworks by record, so the file made from it has
             // other numbers, and the loss has to be named.
             withArtworks(f, {ArtworkRecord(MetadataType::kIconImage, "eng", {{1, 2}}),
                              ArtworkRecord(MetadataType::kIconImage, "fra", {{1, 1}})});
         },
         "the sample numbers of its artwork references"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarnFileSpec file;
        // Each case starts from the same base: a video track, an English sound track with a
        // property record, and one English title. The file is built anew in each turn, so the
        // change of one case cannot reach the next.
        file.movie.tracks = {VideoTrack(1), AudioTrack(2, "eng")};
        file.movie.tracks[1].usmt = UserMetadata{
            std::nullopt, std::vector<TARN::MetadataRecord>{TrackPropertyRecord(1)}, std::nullopt};
        file.movie.usmt = UserMetadata{
            std::nullopt, std::vector<TARN::MetadataRecord>{TextRecord(1, "eng", "Title")},
            std::nullopt};
        c.change(&file);
        const std::string original = dir.Write("hostile.tarn", TarnFileBytes(file).Data());
        const RoundTrip trip = ProbeAndMakeAgain(original, dir);
        ASSERT_EQ(trip.probed.status, 0) << trip.probed.err;
        ASSERT_EQ(trip.made.status, 0) << trip.made.err;
        // Without a text to look for, the atoms have to come back byte for byte. With one, the run
        // still succeeds but has to name the loss in its message, and the same trip under --strict
        // then has to fail.
        if (c.named == nullptr) {
            EXPECT_THAT(trip.probed.out, Not(HasSubstr("not_carried")));
            EXPECT_EQ(UserMetadataAtoms(trip.again), UserMetadataAtoms(original))
                << trip.probed.out;
            continue;
        }
        EXPECT_THAT(trip.made.err, HasSubstr(c.named));
        // The file from the first trip is still there under the same name, so the strict run is
        // judged by its status and its message and not by a missing file.
        const RoundTrip strict = ProbeAndMakeAgain(original, dir, {"--strict"});
        EXPECT_EQ(strict.made.status, 1);
        EXPECT_THAT(strict.made.err, HasSubstr(std::string("error: ") + "the manifest does not"));
    }
}

// ---------------------------------------------------------------------------------------------
// Offsets past 4 GiB, on a sparse movie whose media is a hole

TEST(TarnmakeLarge, ChunkOffsetsMoveByTheInsertedBytesAndWidenPastFourGiB) {
    ScratchDir dir;
    const std::string in = dir.File("large.mp4");
    SparseMovie plan;
    plan.mediaBytes = uint64_t{UINT32_MAX} - 300;  // the last chunk ends up past 4 GiB
    std::vector<uint64_t> before;
    ASSERT_TRUE(WriteSparseMovie(in, plan, &before));
    // The offsets of the input have to fit 32 bits, or it would hold 64-bit ones already and the
    // test would not show that tarnmake widens them.
    ASSERT_LE(before.back(), UINT32_MAX);
    const std::string manifest = dir.Write("m.json", std::string(R"({"title": "Large"})"));
    const std::string out = dir.File("out.mp4");
    const ToolRun run = RunTool("tarnmake", {manifest, "--media", in, "--faststart", "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // the check read the file back: the library takes it
    struct stat info;
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    // st_blocks counts units of 512 bytes that are really allocated. A movie of about 4 GiB must
    // take less than 1 MiB on disk, so the media was not copied out as zeros.
    EXPECT_LT(info.st_blocks * 512, 1 << 20);  // the hole stays a hole

    // The new stco is a co64 whose entries are the old ones moved by the moov and Tarn atoms.
    const std::vector<std::string> layout = TopLevel(out);
    // The manifest has no artwork, so no MTSD follows the PROF here, unlike in the test with an
    // icon.
    EXPECT_EQ(layout, (std::vector<std::string>{"ftyp", "moov", "PROF", "mdat"}));
    // With the moov in front, the offset table and the header of the mdat lie in the first MiB,
    // and the 4 GiB behind them need not be read.
    const std::vector<uint8_t> bytes = Head(out, 1 << 20);
    const std::string co64 = "co64";
    const auto found = std::search(bytes.begin(), bytes.end(), co64.begin(), co64.end());
    ASSERT_NE(found, bytes.end());
    // The match is at the four letters of the type. Eight bytes on, past the type and the version
    // and flags, is the number of entries, and the entries themselves start four bytes after that.
    const size_t at = static_cast<size_t>(found - bytes.begin()) + 8;
    auto u64 = [&](size_t offset) {
        uint64_t v = 0;
        for (size_t i = 0; i < 8; ++i) v = v << 8 | bytes[offset + i];
        return v;
    };
    const std::string mdat = "mdat";
    // The search finds the letters of the type, and the atom starts four bytes earlier with its
    // size. The position is still counted from the start of the file, although the search begins
    // at byte 8.
    const uint64_t mdatAt =
        static_cast<uint64_t>(
            std::search(bytes.begin() + 8, bytes.end(), mdat.begin(), mdat.end()) - bytes.begin()) -
        4;
    // The first chunk begins where the payload of the input's mdat does, so taking off the 16-byte
    // header gives the place where that mdat started. The difference is how far the media moved,
    // and each chunk offset has to move by just as much.
    const uint64_t inserted = mdatAt - (before[0] - 16);  // the input's mdat, its 16-byte header
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(u64(at + 4 + 8 * i), before[i] + inserted);
    // Together with the check of the input's last offset above, this shows that the run crossed
    // the 32-bit limit: the last chunk was below it before and is past it now.
    EXPECT_GT(u64(at + 4 + 8 * (before.size() - 1)), uint64_t{UINT32_MAX});
}

// ---------------------------------------------------------------------------------------------
// Writing safely

class TarnmakeOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        // One track with no details is enough for a manifest without media, so these tests need no
        // ffmpeg.
        mManifest = mDir.Write("m.json", std::string(R"({"tracks": [{}], "title": "T"})"));
    }
    // The temporary files of tarnmake have ".tarnmake-" in their names and sit in the directory of
    // the output. The tests use this in two ways: none may be left after a run that ended in
    // order, and the first one to appear shows that writing has begun.
    std::vector<std::string> Leftovers() const {
        return NamesContaining(mDir.path(), ".tarnmake-");
    }

    ScratchDir mDir;
    std::string mManifest;
};

TEST_F(TarnmakeOutput, RefusesWhatWouldLoseOrHangAndSaysWhy) {
    const std::string out = mDir.File("out.tarn");
    // The first case below needs a file that already has the output name.
    ASSERT_EQ(RunTool("tarnmake", {mManifest, "-o", out}).status, 0);
    std::filesystem::create_directory(mDir.File("dir"));
    // Opening a FIFO for reading blocks until something opens it for writing. Nothing does here,
    // so a tool that simply opened it would hang the test and not fail it.
    ASSERT_EQ(mkfifo(mDir.File("fifo").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The second case shows the limit of --force: it lets a run replace an earlier output, but not
    // a file that the same run reads.
    const Case cases[] = {
        {{mManifest, "-o", out}, out + ": exists (use --force to replace it)"},
        {{mManifest, "-o", mManifest, "--force"}, mManifest + ": is an input of this run"},
        {{mDir.File("dir"), "-o", mDir.File("a")},
         "cannot read " + mDir.File("dir") + ": is a directory"},
        {{mDir.File("fifo"), "-o", mDir.File("a")}, ": is not a regular file"},
        {{mManifest, "--media", mDir.File("fifo"), "-o", mDir.File("a")},
         mDir.File("fifo") + ": is not a regular file"},
        {{mManifest, "-o", mDir.path() + "/no-such-dir/a"},
         "cannot create a temporary file in " + mDir.path() +
             "/no-such-dir: No such file or "
             "directory"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool("tarnmake", c.args);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_THAT(run.err, HasSubstr(c.message));
    }
    EXPECT_FALSE(std::filesystem::exists(mDir.File("a")));
    EXPECT_EQ(RunTool("tarnmake", {mManifest, "-o", out, "--force"}).status, 0);

    // "-" is standard output, with the bytes a file gets.
    const ToolRun toStdout = RunTool("tarnmake", {mManifest, "-o", "-"});
    ASSERT_EQ(toStdout.status, 0);
    // The file was last written by the run with --force from this same manifest, so standard
    // output has to match it byte for byte. This also shows that a result does not depend on where
    // it goes or on when it was made.
    const std::vector<uint8_t> written = ReadBytes(out);
    EXPECT_EQ(std::vector<uint8_t>(toStdout.out.begin(), toStdout.out.end()), written);
    EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
}

TEST_F(TarnmakeOutput, AFullDiskOrAKillLeavesNothingUnderTheOutputName) {
    // Media of 256 MiB of real bytes, long enough to copy that a kill lands midway.
    const std::string in = mDir.File("in.mp4");
    SparseMovie plan;
    plan.mediaBytes = uint64_t{256} << 20;
    ASSERT_TRUE(WriteSparseMovie(in, plan));
    {
        const std::vector<uint8_t> filler(1 << 20, 0x5A);
        // The mode r+b keeps the headers that WriteSparseMovie wrote, where w+b would empty the
        // file. Real bytes are put over the hole because a hole need not be copied, and the run
        // could then finish before the signal arrives.
        FILE* f = fopen(in.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        fseek(f, 40, SEEK_SET);  // the mdat payload, after ftyp and the 64-bit mdat header
        // The filler is 1 MiB, so 256 turns cover the payload exactly and leave the headers and
        // whatever follows the media alone.
        for (uint64_t done = 0; done < plan.mediaBytes; done += filler.size()) {
            ASSERT_EQ(fwrite(filler.data(), 1, filler.size(), f), filler.size());
        }
        fclose(f);
    }
    const std::string original = Digest(in);
    const std::string manifest = mDir.Write("media.json", std::string(R"({"title": "T"})"));

    // A disk that fills up, by RLIMIT_FSIZE: every write past 1 MiB fails with EFBIG.
    const std::string out = mDir.File("out.mp4");
    // The limit is set in an inner shell so that it binds the tool and not this test, and exec
    // then turns that shell into the tool. The quotes keep 2>&1 inside, out of reach of the
    // redirect that Shell adds. Passing the limit also raises SIGXFSZ, which kills a process by
    // default, so the message shows that the tool outlives it.
    const std::string full = Shell("sh -c 'ulimit -f 2048; exec " + ToolShellCommand("tarnmake") +
                                   " " + manifest + " --media " + in + " -o " + out + " 2>&1'");
    EXPECT_THAT(full, HasSubstr("cannot write " + out + ": File too large"));
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_THAT(Leftovers(), ::testing::IsEmpty());

    // A kill while the media is copied: SIGTERM removes the temporary file, SIGKILL cannot,
    // but neither leaves a file under the output name, and --in-place leaves the input whole.
    std::vector<std::string> words = ToolCommand("tarnmake");
    words.insert(words.end(), {manifest, "--media", in, "--in-place"});
    // The pointers lead into `words`, which must not change or go away before execv has run. The
    // list ends with a null pointer because execv finds the end that way. It is built before the
    // fork, so the child has nothing to do but start the tool.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (int signal : {SIGTERM, SIGKILL}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execv(argv[0], argv.data());
            // Reached when execv fails. _exit ends the child without the exit handlers and
            // buffered output it inherited from the test program.
            _exit(127);
        }
        // A temporary file is the sign that the copy is under way. A signal sent earlier could hit
        // the tool before it had anything to clean up and would prove nothing.
        for (int i = 0; i < 150000 && Leftovers().empty(); ++i) {  // up to 30 s on a busy machine
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "finished before the kill";
        EXPECT_EQ(Digest(in), original) << signal;
        if (signal == SIGTERM) {
            // On SIGTERM the tool cleans up and then exits by itself with 128 + 15 = 143, so the
            // status has to be that of a normal exit and not of a death by signal.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM);
            EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
        }
        // What a killed run leaves has to go, since the wait in the next turn would take an old
        // temporary file for a copy already under way.
        for (const std::string& name : Leftovers()) std::filesystem::remove(mDir.File(name));
    }
}

// ---------------------------------------------------------------------------------------------
// The manifest: limits of the format and shorthands

TEST(TarnmakeManifest, ValuesTheFormatCannotHoldAreRefusedWithTheField) {
    ScratchDir dir;
    std::string many = R"({"tracks": [{}], "metadata": [)";
    // This makes one record more than the format can count. The comma is put before each record
    // but the first, which keeps the list valid JSON.
    for (int i = 0; i < 65536; ++i)
        many += std::string(i ? "," : "") + R"({"type": 3, "hex": "00"})";
    many += "]}";
    struct Case {
        std::string manifest;
        std::string message;
    };
    // The text is stored as UTF-16, so 40,000 letters become 80,000 bytes, which is more than the
    // 65,525 that one record holds. The limit is on the stored bytes and not on the letters.
    const std::string longText(40000, 'x');
    const Case cases[] = {
        {many, "manifest.metadata: gives the movie 65536 records"},
        {R"({"tracks": [{}], "metadata": [{"type": 1, "text": ")" + longText + R"("}]})",
         "manifest.metadata[0].text: is 80000 bytes as stored; a record holds at most 65525"},
        {R"({"tracks": [{}], "title": {"eng": ")" + longText + R"("}})",
         "manifest.title.eng: is 80000 bytes"},
        {R"({"tracks": [{"title": ")" + longText + R"("}]})", "manifest.tracks[0].title: is 80000"},
        {R"({"tracks": [{}], "title": {"english": "x"}})",
         "manifest.title.english: must be a three-letter language code"},
        {R"({"tracks": [{}], "icons": [{"artworks": [{"base64": "!!"}]}]})",
         "manifest.icons[0].artworks[0].base64: is not base64"},
    };
    for (const Case& c : cases) {
        const std::string manifest = dir.Write("m.json", c.manifest);
        const ToolRun run = RunTool("tarnmake", {manifest, "-o", dir.File("out.tarn")});
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_THAT(run.err, HasSubstr(c.message));
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.tarn")));
    }
    // 65,535 records is what fits.
    many.replace(many.find(R"({"type": 3, "hex": "00"},)"), 25, "");
    // The 25 characters taken out are one record with the comma after it, so the list is still
    // valid JSON and now has 65,535 entries.
    const std::string fits = dir.Write("fits.json", many);
    EXPECT_EQ(RunTool("tarnmake", {fits, "-o", dir.File("fits.tarn")}).status, 0);
}

TEST(TarnmakeManifest, ShorthandsWriteWhatTheLongFormWrites) {
    ScratchDir dir;
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodePng(GradientImage(160, 120), {}, &png));
    const std::string icon = dir.Write("icon.png", png);
    // With -w0 the encoded text has no line breaks, so it can stand inside a JSON string.
    const std::string base64 = Shell("base64 -w0 " + icon);
    // Three shorthands are compared with what they stand for: a title by language gives records of
    // type 1 in the order listed, a bare string as a title counts as English, and an artwork in
    // base64 equals the same picture named by file.
    const std::string shorthand = dir.Write("short.json", R"({
        "title": {"eng": "Hello", "fra": "Bonjour"},
        "tracks": [{"title": "Track"}],
        "icons": [{"artworks": [{"base64": ")" + base64 + R"("}]}]})");
    const std::string longForm = dir.Write("long.json", std::string(R"({
        "metadata": [{"type": 1, "language": "eng", "text": "Hello"},
                     {"type": 1, "language": "fra", "text": "Bonjour"}],
        "tracks": [{"metadata": [{"type": 1, "language": "eng", "text": "Track"}]}],
        "icons": [{"artworks": ["icon.png"]}]})"));
    ASSERT_EQ(RunTool("tarnmake", {shorthand, "-o", dir.File("short.tarn")}).status, 0);
    ASSERT_EQ(RunTool("tarnmake", {longForm, "-o", dir.File("long.tarn")}).status, 0);
    EXPECT_TRUE(ReadBytes(dir.File("short.tarn")) == ReadBytes(dir.File("long.tarn")));
}

// A shorthand beside records of its type and language takes their place, with a warning: the
// README's edit of a probed manifest (a title added) never leaves two English titles.
TEST(TarnmakeManifest, AShorthandReplacesTheRecordsOfItsTypeAndLanguage) {
    ScratchDir dir;
    // Two shorthands collide with records here: the title in eng with metadata[1], and the
    // property_kind of 8 with the track property of kind 1. The records of type 3 and of fra must
    // stay as they are.
    const std::string edited = dir.Write("edited.json", std::string(R"({
        "title": {"eng": "New"},
        "metadata": [{"type": 3, "hex": "01"},
                     {"type": 1, "language": "eng", "text": "Old"},
                     {"type": 1, "language": "fra", "text": "Vieux"}],
        "tracks": [{"property_kind": 8, "metadata": [{"type": 10, "track_property": {"kind": 1}},
                                                      {"type": 1, "text": "Track"}]}]})"));
    // The new title takes the place of the old one, between the other two records. It is neither
    // added at the end nor moved to the front, and the comparison of bytes would show either.
    const std::string expected = dir.Write("expected.json", std::string(R"({
        "metadata": [{"type": 3, "hex": "01"},
                     {"type": 1, "language": "eng", "text": "New"},
                     {"type": 1, "language": "fra", "text": "Vieux"}],
        "tracks": [{"metadata": [{"type": 10, "track_property": {"kind": 8}},
                                 {"type": 1, "text": "Track"}]}]})"));
    const ToolRun made = RunTool("tarnmake", {edited, "-o", dir.File("edited.tarn")});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_THAT(made.err, HasSubstr("warning: " + edited +
                                    ": manifest.title.eng: replaces manifest.metadata[1]"));
    EXPECT_THAT(made.err, HasSubstr("manifest.tracks[0].property_kind: replaces "
                                    "manifest.tracks[0].metadata[0]"));
    ASSERT_EQ(RunTool("tarnmake", {expected, "-o", dir.File("expected.tarn")}).status, 0);
    EXPECT_TRUE(ReadBytes(dir.File("edited.tarn")) == ReadBytes(dir.File("expected.tarn")));
    // A replacement is a warning in a plain run, so the same manifest fails under --strict.
    EXPECT_EQ(RunTool("tarnmake", {edited, "-o", dir.File("strict.tarn"), "--strict"}).status, 1);
}

// ---------------------------------------------------------------------------------------------
// Files without media

TEST(TarnmakeWithoutMedia, TheDemoOpensInGeneralMp4Readers) {
    if (Shell("command -v ffprobe").empty()) GTEST_SKIP() << "ffprobe is not installed";
    ScratchDir dir;
    const std::string demo = dir.File("demo.tarn");
    ASSERT_EQ(RunTool("tarnmake", {"--demo", "-o", demo}).status, 0);
    // Shell gives back no exit status, so the command prints it after the list of streams. The csv
    // form has one line per stream, such as "stream,0,video".
    const std::string streams = Shell(
        "ffprobe -v error -show_entries stream=index,codec_type "
        "-of csv " +
        demo + "; echo status=$?");
    EXPECT_THAT(streams, HasSubstr("status=0"));
    EXPECT_THAT(streams, HasSubstr("stream,0,video"));
    EXPECT_THAT(streams, HasSubstr("stream,3,audio"));
    EXPECT_THAT(streams, HasSubstr("stream,4,data"));
    EXPECT_EQ(Shell("ffprobe -v error " + demo + " 2>&1"), "");
}

// ---------------------------------------------------------------------------------------------
// Manifests alone: their errors, the usage, the demo, and what tarnprobe reports of the files

std::vector<uint8_t> GradientPng(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png;
    // EXPECT_TRUE is used because ASSERT_TRUE returns without a value and does not compile in a
    // function that has one to give.
    EXPECT_TRUE(EncodePng(GradientImage(width, height), {}, &png));
    return png;
}

// Fixture for manifests without media. Make keeps the paths it used in mManifest and mOutput, so a
// test can look for them in a message or read the result. It passes --force because tests call it
// in a loop under the same output name.
class Tarnmake : public ::testing::Test {
  protected:
    // Writes the manifest, runs tarnmake on it, and gives the run.
    ToolRun Make(const std::string& manifest) {
        mManifest = mDir.Write("manifest.json", manifest);
        mOutput = mDir.File("out.tarn");
        return RunTool("tarnmake", {mManifest, "-o", mOutput, "--force"});
    }

    ScratchDir mDir;
    std::string mManifest;
    std::string mOutput;
};

TEST_F(Tarnmake, ManifestErrorsNameTheFieldAndTheProblem) {
    struct Case {
        const char* manifest;
        const char* message;
    };
    // The place of an error is written as a path into the JSON with indices from zero, so the
    // second track is tracks[1]. The value 4294967296 is one more than 32 bits hold, which makes
    // it the smallest that needs version 1.
    const Case cases[] = {
        {R"({"tracks": [{}, {"language": "english"}]})",
         "manifest.tracks[1].language: must be a three-letter language code"},
        {R"({"tracks": [{}], "metadata": [{"text": "Untyped"}]})",
         "manifest.metadata[0].type: is required"},
        {R"({"tracks": [{}], "metadata": [{"type": 1, "text": "a", "hex": "00"}]})",
         "manifest.metadata[0]: needs exactly one value"},
        {R"({"tracks": [{}], "metadata": [{"type": 3, "hex": "0g"}]})",
         "manifest.metadata[0].hex: must be hex digits"},
        {R"({"tracks": [{}], "titel": "x"})", "manifest.titel: unknown field"},
        {R"({"timescale": 600})", "manifest: needs \"tracks\""},
        {R"({"tracks": []})", "manifest.tracks: must hold at least one track"},
        {R"({"tracks": [{"track_id": -1}]})",
         "manifest.tracks[0].track_id: must be an integer from 0 to 4294967295"},
        {R"({"tracks": [{"handler": "vide", "channels": 2}]})",
         "manifest.tracks[0].channels: only audio tracks have channels"},
        {R"({"tracks": [{"channels": 2, "program_config_element": true}]})",
         "manifest.tracks[0].channels: a program_config_element is 5.1"},
        {R"({"tracks": [{}], "profile": {"aprfs": [[1, 2]]}})",
         "manifest.profile.aprfs[0]: must hold eight numbers"},
        {R"({"tracks": [{}], "icons": [{"artworks": ["no-such.png"]}]})",
         "manifest.icons[0].artworks[0]: cannot read"},
        {R"({"tracks": [{}], "icons": [{"language": "eng"}]})",
         "manifest.icons[0].artworks: is required"},
        {R"({"tracks": [{}], "fragments": {"mehd": {}}})",
         "manifest.fragments.mehd.fragment_duration: is required"},
        {R"({"tracks": [{}], "fragments": {"mehd": {"fragment_duration": 4294967296}}})",
         "manifest.fragments.mehd.fragment_duration: must fit in 32 bits unless the version is 1"},
        {R"({"tracks": [{}], "duration": 4294967296})",
         "manifest.duration: must fit in 32 bits unless the version is 1"},
        {R"({"tracks": [{}], "version": 2})", "manifest.version: must be 0 or 1"},
        {R"({"tracks": [{}], "fragments": {"tfra": [{"track_id": 1, "version": 0, "times": [0, 4294967296]}]}})",
         "manifest.fragments.tfra[0].times[1]: must fit in 32 bits unless the version is 1"},
        {R"({"tracks": [{}], "user_defined_types": [{"type": 9, "description": "far too long a name"}]})",
         "manifest.user_defined_types[0].description: is longer than 16 UTF-16 units"},
        {R"({"tracks": [{}],)", "not valid JSON: at line 1"},
        {R"([1, 2])", "manifest: must be an object"},
    };
    for (const Case& c : cases) {
        const ToolRun run = Make(c.manifest);
        EXPECT_EQ(run.status, 1) << c.manifest;
        // The path of the manifest has to stand right before the message, so the test also holds
        // that the field comes first in the text.
        EXPECT_THAT(run.err, HasSubstr(mManifest + ": " + c.message)) << c.manifest;
        // No earlier case may leave a file either, so one found here was made by the manifest of
        // this turn.
        EXPECT_FALSE(std::filesystem::exists(mOutput)) << c.manifest;
    }
}

TEST_F(Tarnmake, UsageErrorsExitTwo) {
    const std::string manifest = mDir.Write("m.json", std::string(R"({"tracks": [{}]})"));
    // In order: no arguments, no output, a demo without an output, a demo together with a
    // manifest, and an unknown option. These are mistakes on the command line and give status 2,
    // while the missing manifest file below is a failure of the input and gives 1.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {manifest},
                                               {"--demo"},
                                               {"--demo", manifest, "-o", mDir.File("a.tarn")},
                                               {"--bogus", manifest, "-o", mDir.File("b.tarn")}}) {
        const ToolRun run = RunTool("tarnmake", args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(run.err, "");
    }
    const ToolRun missing = RunTool("tarnmake", {mDir.File("none.json"), "-o", mDir.File("c")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr("none.json"));
}

TEST_F(Tarnmake, TheBuiltInDemoIsTheExampleManifest) {
    const ToolRun printed = RunTool("tarnmake", {"--print-demo-manifest"});
    EXPECT_EQ(printed.status, 0);
    std::ifstream in(std::string(TARN_SOURCE_DIR) + "/examples/demo.json");
    // Stream buffer iterators keep spaces and line breaks, so the comparison is exact to the byte.
    // A file that does not open gives an empty text, which then differs from what the tool
    // printed.
    const std::string example{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(printed.out, example);

    // The example, made from the file, gives the same bytes as --demo.
    const std::string fromFile = mDir.File("from-file.tarn");
    const std::string fromDemo = mDir.File("demo.tarn");
    ASSERT_EQ(
        RunTool("tarnmake", {std::string(TARN_SOURCE_DIR) + "/examples/demo.json", "-o", fromFile})
            .status,
        0);
    ASSERT_EQ(RunTool("tarnmake", {"--demo", "-o", fromDemo}).status, 0);
    EXPECT_TRUE(ReadBytes(fromFile) == ReadBytes(fromDemo));
}

TEST_F(Tarnmake, WritesWhatTheManifestSaysAndTarnprobeReportsIt) {
    const std::vector<uint8_t> icon = GradientPng(160, 120);
    // The bytes begin like a JPEG, which is enough for the format to be reported, but no picture
    // follows from which a size could be read. That is why the report below must have no width for
    // it.
    const std::vector<uint8_t> wallpaper{0xFF, 0xD8, 0xFF, 0xE0, 'n', 'o', 't', ' ', 'j', 'p', 'g'};
    mDir.Write("art/icon.png", icon);
    mDir.Write("art/wallpaper.jpg", wallpaper);
    // The track IDs 7, 9, 11 and 12 are far from the positions 0 to 3, so mixing up the two would
    // show. The last track has no property_kind, and the final checks are about what that costs
    // it.
    const ToolRun made = Make(R"({
      "brand": "QTRB", "creation_time": 3600, "timescale": 1000, "duration": 2500,
      "tracks": [
        {"handler": "vide", "track_id": 7, "property_kind": 1},
        {"handler": "soun", "language": "deu", "track_id": 9, "channels": 6,
         "program_config_element": true, "property_kind": 1,
         "metadata": [{"type": 1, "language": "deu", "text": "Deutsch 5.1"}]},
        {"handler": "soun", "language": "spa", "track_id": 11, "channels": 2,
         "channel_configuration": 2, "property_kind": 1},
        {"handler": "soun", "language": "ita", "track_id": 12, "channels": 1}
      ],
      "metadata": [
        {"type": 1, "language": "deu", "text": "Der Titel"},
        {"type": 1, "language": "spa", "text": "El título"},
        {"type": 3, "hex": "CAFE"},
        {"type": 1001, "language": "deu", "text": "Notiz"}
      ],
      "user_defined_types": [{"type": 1001, "language": "deu", "description": "Notiz"}],
      "icons": [{"language": "deu", "artworks": ["art/icon.png"]}],
      "wallpapers": [{"language": "spa", "selection_flag": 2,
                      "artworks": [{"file": "art/wallpaper.jpg"}]}]
    })");
    ASSERT_EQ(made.status, 0) << made.err;

    // German is asked for, so the title among the keys is the deu one. The same file is probed
    // again in Spanish below and has to give the other title.
    const Json report =
        ProbeOne({"--language", "de", "--extract-artworks", mDir.File("extracted"), mOutput});
    ASSERT_EQ(report["accepted"], true) << report.dump(1);
    EXPECT_EQ(report["keys"]["title"], "Der Titel");
    EXPECT_EQ(report["keys"]["protected"], "1");
    // A creation time of 3600 is one hour after midnight on 1 January 1904, where the count
    // starts.
    EXPECT_EQ(report["keys"]["date"], "19040101T010000.000Z");
    EXPECT_EQ(report["keys"]["duration"], "2500");
    EXPECT_EQ(ProbeOne({"--language", "es", mOutput})["keys"]["title"], "El título");

    const Json& movie = report["movie"];
    EXPECT_EQ(movie["creation_time"], 3600);
    EXPECT_THAT(TextsOfType(movie["metadata"], 1), ElementsAre("Der Titel", "El título"));
    EXPECT_THAT(TextsOfType(movie["metadata"], 1001), ElementsAre("Notiz"));
    bool sawRaw = false;
    // The manifest has the digits as CAFE and the report gives them in lower case, so it is the
    // bytes that survive and not the spelling.
    for (const Json& r : movie["metadata"]) sawRaw |= r["type"] == 3 && r["hex"] == "cafe";
    EXPECT_TRUE(sawRaw) << movie["metadata"].dump();
    EXPECT_EQ(movie["user_defined_types"],
              Json::parse(R"([{"type": 1001, "language": "deu", "description": "Notiz"}])"));

    ASSERT_EQ(movie["icons"].size(), 1u);
    const Json& iconArt = movie["icons"][0]["artworks"][0];
    EXPECT_EQ(iconArt["size"], icon.size());
    EXPECT_EQ(iconArt["format"], "png");
    EXPECT_EQ(iconArt["width"], 160);
    EXPECT_EQ(iconArt["height"], 120);
    ASSERT_EQ(movie["wallpapers"].size(), 1u);
    EXPECT_EQ(movie["wallpapers"][0]["language"], "spa");
    EXPECT_EQ(movie["wallpapers"][0]["selection_flag"], 2);
    const Json& wallArt = movie["wallpapers"][0]["artworks"][0];
    EXPECT_EQ(wallArt["format"], "jpeg");
    EXPECT_FALSE(wallArt.contains("width"));
    // --extract-artworks gives back the very bytes the manifest named.
    EXPECT_TRUE(ReadBytes(iconArt["written_to"]) == icon);
    EXPECT_TRUE(ReadBytes(wallArt["written_to"]) == wallpaper);

    const Json& tracks = report["tracks"];
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_EQ(tracks[0]["track_id"], 7);
    EXPECT_EQ(tracks[0]["type"], "video");
    EXPECT_EQ(tracks[1]["track_id"], 9);
    EXPECT_EQ(tracks[1]["language"], "deu");
    EXPECT_EQ(tracks[1]["channels"], 6);
    EXPECT_THAT(TextsOfType(tracks[1]["metadata"], 1), ElementsAre("Deutsch 5.1"));
    EXPECT_EQ(tracks[2]["language"], "spa");
    EXPECT_EQ(tracks[2]["channels"], 2);
    // Without a track property record the library knows no type, ID or language for a track.
    EXPECT_EQ(tracks[3]["type"], "other");
    EXPECT_EQ(tracks[3]["handler"], "soun");
    EXPECT_EQ(tracks[3]["track_id"], nullptr);
    EXPECT_EQ(tracks[3]["channels"], 1);
}

TEST_F(Tarnmake, FragmentInformationGivesTheMovieDuration) {
    // `fragments` is put between the track list and the closing brace of the manifest, which is
    // why a text that is not empty starts with a comma.
    struct Case {
        const char* fragments;
        int64_t duration;
        uint32_t timescale;
    };
    // The movie header says 1000 units at 1000 a second in each case. A fragment_duration of 5000
    // takes its place, and the times up to 96000 give two seconds at 48000 a second, so the
    // timescale changes with the duration. The lone time of 480 leaves the header's values as they
    // are.
    const Case cases[] = {
        {"", 1000, 1000},
        {R"(, "fragments": {"mehd": {"fragment_duration": 5000}})", 5000, 1000},
        // Version 1 holds 64 bits; the library's duration saturates at 32.
        {R"(, "fragments": {"mehd": {"version": 1, "fragment_duration": 6000000000}})", 4294967295,
         1000},
        {R"(, "fragments": {"tfra": [{"track_id": 1, "times": [0, 96000]}]})", 96000, 48000},
        {R"(, "fragments": {"tfra": [{"track_id": 1, "version": 0, "times": [480]}]})", 1000, 1000},
    };
    for (const Case& c : cases) {
        const ToolRun made = Make(
            std::string(R"({"timescale": 1000, "duration": 1000, "tracks": [{"track_id": 1}])") +
            c.fragments + "}");
        ASSERT_EQ(made.status, 0) << made.err;
        const Json movie = ProbeOne({mOutput})["movie"];
        EXPECT_EQ(movie["duration"], c.duration) << c.fragments;
        EXPECT_EQ(movie["timescale"], c.timescale) << c.fragments;
    }
}

}  // namespace
}  // namespace TARN::test
