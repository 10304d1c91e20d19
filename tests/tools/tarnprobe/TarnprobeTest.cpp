// tarnprobe run as a person runs it: as a process on files, reading what it prints and how it
// exits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spng.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"
#include "base/platform/VideoFrame.h"
#include "retriever/TarnMetadataRetrieverInterface.h"
#include "tests/support/LargeSparseFile.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/support/DemoFileSuite.h"
#include "tests/tools/support/HostileFile.h"
#include "tests/tools/support/ProbeReports.h"
#include "tests/tools/support/ToolRunner.h"

namespace TARN::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The keys come in the order the object holds them, so ElementsAre on the result pins the order of
// the fields as well as their set. A field added to the report fails those checks until it is
// listed there too.
std::vector<std::string> Names(const Json& object) {
    std::vector<std::string> names;
    for (const auto& item : object.items()) names.push_back(item.key());
    return names;
}

// Three bytes a pixel, row after row without padding, so two images compare with a plain == on
// `rgb`. Width and height of zero with no bytes stand for a PNG that did not decode.
struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};

// A failure at any step gives an empty image and no test failure of its own, so a caller has to
// check the size before it trusts a comparison. The unique_ptr frees the context on each of the
// return paths.
RgbImage DecodePng(const std::vector<uint8_t>& png) {
    RgbImage image;
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
    if (ctx == nullptr || spng_set_png_buffer(ctx.get(), png.data(), png.size()) != 0) return image;
    spng_ihdr ihdr{};
    size_t size = 0;
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0 ||
        spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &size) != 0) {
        return image;
    }
    image.rgb.resize(size);
    // The buffer already has its full size here, so a fresh empty image is returned and not the
    // half-filled one.
    if (spng_decode_image(ctx.get(), image.rgb.data(), size, SPNG_FMT_RGB8, 0) != 0) return {};
    image.width = ihdr.width;
    image.height = ihdr.height;
    return image;
}

// An RGB 5-6-5 frame with every channel widened to 8 bits by repeating its high bits.
RgbImage ExpandFrame(const android::VideoFrame& frame) {
    RgbImage image{frame.mWidth, frame.mHeight, {}};
    // Taking the row length from the buffer's size allows for rows padded beyond two bytes a
    // pixel. For 160x120 without padding, 38400 / 120 gives 320, which is 2 * 160. The height must
    // not be zero.
    const size_t stride = frame.mSize / frame.mHeight;
    for (uint32_t y = 0; y < frame.mHeight; ++y) {
        for (uint32_t x = 0; x < frame.mWidth; ++x) {
            uint16_t pixel;
            // Copying the two bytes avoids reading a uint16_t through a byte pointer that may not
            // be aligned for it.
            std::memcpy(&pixel, frame.mData + y * stride + 2 * x, 2);
            const unsigned r = pixel >> 11, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
            // The repeated bits make the full range reach both ends: red 31 becomes 248 | 7 = 255,
            // red 16 becomes 128 | 4 = 132 and 0 stays 0. Green has six bits, so 63 becomes 252 |
            // 3 = 255.
            image.rgb.push_back(static_cast<uint8_t>(r << 3 | r >> 2));
            image.rgb.push_back(static_cast<uint8_t>(g << 2 | g >> 4));
            image.rgb.push_back(static_cast<uint8_t>(b << 3 | b >> 2));
        }
    }
    return image;
}

// ---------------------------------------------------------------------------------------------
// tarnprobe on the demo

class TarnprobeDemo : public DemoFileSuite {};

TEST_F(TarnprobeDemo, JsonReportHoldsTheStandardKeysByTheirFrameworkNames) {
    const Json report = ProbeOne({"--language", "en", sDemo});
    EXPECT_THAT(Names(report), ElementsAre("schema_version", "tool_version", "file", "accepted",
                                           "keys", "movie", "tracks", "default_tracks", "log"));
    EXPECT_EQ(report["schema_version"], 1);
    EXPECT_EQ(report["tool_version"], TARN_VERSION);
    EXPECT_EQ(report["file"], sDemo);
    EXPECT_EQ(report["accepted"], true);
    // The values are strings, numbers too, and a key without a value is null and still present.
    // The duration is in milliseconds: the movie's 90000 units at 600 a second are 150 seconds.
    // The four tracks are the visible ones of the five in the file.
    EXPECT_EQ(report["keys"], Json::parse(R"({
        "date": "20130603T160000.000Z", "title": "The Tarn Demo", "duration": "150000",
        "num_tracks": "4", "mimetype": "video/vnd.brevan.qvf", "has_audio": "yes",
        "has_video": "yes", "video_width": "1440", "video_height": "1080", "protected": null})"));
}

TEST_F(TarnprobeDemo, JsonReportHoldsTheMovieOfTheDemoManifest) {
    const Json movie = ProbeOne({"--language", "en", sDemo})["movie"];
    EXPECT_THAT(Names(movie),
                ElementsAre("duration", "timescale", "creation_time", "profile", "metadata",
                            "user_defined_types", "chapters", "icons", "wallpapers"));
    EXPECT_EQ(movie["duration"], 90000);
    EXPECT_EQ(movie["timescale"], 600);
    // Seconds since the start of 1904, as MP4 counts them. Less the 2082844800 seconds up to 1970
    // this is 1370275200, the 2013-06-03 16:00 UTC that the `date` key shows.
    EXPECT_EQ(movie["creation_time"], 3453120000u);

    const Json& profile = movie["profile"];
    EXPECT_EQ(profile["fprf"], 1);
    ASSERT_EQ(profile["aprfs"].size(), 2u);
    EXPECT_EQ(profile["aprfs"][1]["values"], Json::parse("[1, 6, 48000, 384000, 0, 0, 0, 0]"));
    ASSERT_EQ(profile["vprfs"].size(), 1u);
    EXPECT_EQ(profile["vprfs"][0], Json::parse(R"({"id": 1, "width": 1440, "height": 1080,
        "pixel_aspect_ratio": "4:3", "values": [1, 0, 0, 0, 0, 0, 0]})"));

    const Json& metadata = movie["metadata"];
    EXPECT_THAT(TextsOfType(metadata, 1),
                ElementsAre("The Tarn Demo", "La démo Tarn", "ターンのデモ"));
    EXPECT_THAT(TextsOfType(metadata, 1000), ElementsAre("Rated for everyone"));
    // The records keep their order in the file's metadata, so the second one is the French title
    // that also comes second in the list above.
    const Json title = metadata[1];
    EXPECT_EQ(title["type"], 1);
    EXPECT_EQ(title["item"], 1);
    EXPECT_EQ(title["language"], "fra");
    EXPECT_EQ(title["encoding"], 1);
    // Without this flag the loop would pass on a report that had lost its type 3 record. Such a
    // record is told by its bytes in `hex`, and has no `text` at all.
    bool sawRaw = false;
    for (const Json& r : metadata) {
        if (r["type"] != 3) continue;
        sawRaw = true;
        EXPECT_EQ(r["hex"], "00010203");
        EXPECT_FALSE(r.contains("text"));
    }
    EXPECT_TRUE(sawRaw);

    EXPECT_EQ(movie["user_defined_types"],
              Json::parse(R"([{"type": 1000, "language": "eng", "description": "Rating"}])"));
    EXPECT_EQ(
        movie["chapters"],
        Json::parse(R"({"sets": [{"value1": 1, "value2": 0, "points": [0, 18000, 54000]}]})"));

    // The sizes are asserted before indexing, because reading past the end of a const JSON array
    // is undefined and would not show up as a failed check.
    ASSERT_EQ(movie["icons"].size(), 2u);
    const Json& english = movie["icons"][0];
    EXPECT_EQ(english["item"], 0);
    EXPECT_EQ(english["language"], "eng");
    EXPECT_EQ(english["selection_flag"], 0);
    ASSERT_EQ(english["artworks"].size(), 3u);
    EXPECT_EQ(english["artworks"][2]["format"], "png");
    EXPECT_EQ(english["artworks"][2]["width"], 320);
    EXPECT_EQ(english["artworks"][2]["height"], 240);
    EXPECT_GT(english["artworks"][2]["size"].get<int>(), 0);
    EXPECT_EQ(movie["icons"][1]["language"], "fra");
    EXPECT_EQ(movie["icons"][1]["selection_flag"], 1);
    ASSERT_EQ(movie["wallpapers"].size(), 1u);
    EXPECT_EQ(movie["wallpapers"][0]["artworks"][0]["width"], 480);
    EXPECT_EQ(movie["wallpapers"][0]["artworks"][0]["height"], 272);
}

TEST_F(TarnprobeDemo, JsonReportHoldsTheVisibleTracksAndTheDefaults) {
    const Json report = ProbeOne({"--language", "en", sDemo});
    const Json& tracks = report["tracks"];
    ASSERT_EQ(tracks.size(), 4u);
    // The English stereo track (file track 2) gives way to the English 5.1 one.
    std::vector<int> fileIndexes, ids;
    std::vector<std::string> types;
    for (const Json& t : tracks) {
        fileIndexes.push_back(t["file_index"]);
        ids.push_back(t["track_id"]);
        types.push_back(t["type"]);
    }
    EXPECT_THAT(fileIndexes, ElementsAre(1, 3, 4, 5));
    EXPECT_THAT(ids, ElementsAre(1, 3, 4, 5));
    EXPECT_THAT(types, ElementsAre("video", "audio", "audio", "graphics"));
    // `index` counts the tracks shown and `file_index` the tracks in the file. With file track 2
    // hidden, the 5.1 track is the second one shown and the third in the file.
    EXPECT_EQ(tracks[1]["index"], 2);
    EXPECT_EQ(tracks[1]["language"], "eng");
    EXPECT_EQ(tracks[1]["channels"], 6);
    EXPECT_EQ(tracks[2]["channels"], 2);
    EXPECT_EQ(tracks[2]["language"], "fra");
    EXPECT_FALSE(tracks[0].contains("channels"));
    EXPECT_THAT(TextsOfType(tracks[1]["metadata"], 1), ElementsAre("English 5.1"));
    EXPECT_THAT(TextsOfType(tracks[2]["metadata"], 1), ElementsAre("Français stéréo"));
    // The defaults name tracks by their number in the file and not by their place among those
    // shown, which would be 2 and 4. In the demo the track id and the file index are equal, so
    // this check does not tell those two apart.
    EXPECT_EQ(report["default_tracks"], Json::parse(R"({"audio": 3, "graphics": 5})"));
}

TEST_F(TarnprobeDemo, AllTracksShowsTheTracksTheFilterHides) {
    const Json report = ProbeOne({"--all-tracks", "--language", "en", sDemo});
    // The option reaches the key as well as the track list: the same file gives "4" with the
    // filter on.
    EXPECT_EQ(report["keys"]["num_tracks"], "5");
    const Json& tracks = report["tracks"];
    ASSERT_EQ(tracks.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        // With nothing hidden, the place among the tracks shown and the place in the file run
        // together from 1 to 5.
        EXPECT_EQ(tracks[i]["index"], i + 1);
        EXPECT_EQ(tracks[i]["file_index"], i + 1);
    }
    EXPECT_EQ(tracks[1]["track_id"], 2);
    EXPECT_EQ(tracks[1]["channels"], 2);
    EXPECT_THAT(TextsOfType(tracks[1]["metadata"], 1), ElementsAre("English stereo"));
}

TEST_F(TarnprobeDemo, KeyPrintsTheValuesOfTheKeysAskedFor) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    // A key is asked for by name or by number, 7 being the title and 10 the number of tracks. A
    // well-formed number that no key has prints an empty line and succeeds, just as a key without
    // a value does. A word that is no key, a negative number and one too large are usage errors:
    // status 2 and nothing on standard output.
    const Case cases[] = {
        {{"--key", "7", "--language", "en"}, "The Tarn Demo\n", 0},
        {{"--key", "title", "--language", "fr"}, "La démo Tarn\n", 0},
        {{"--key", "duration", "--key", "num_tracks"}, "150000\n4\n", 0},
        {{"--key", "10", "--all-tracks"}, "5\n", 0},
        {{"--key", "protected"}, "\n", 0},  // null: not protected
        {{"--key", "1000"}, "\n", 0},       // a number no key has
        {{"--key", "title", "-H"}, sDemo + ":The Tarn Demo\n", 0},
        {{"--key", "seven"}, "", 2},
        {{"--key", "-1"}, "", 2},
        {{"--key", "99999999999"}, "", 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(sDemo);
        const ToolRun run = RunTool("tarnprobe", args);
        const std::string label = ::testing::PrintToString(c.args);
        EXPECT_EQ(run.out, c.out) << label;
        EXPECT_EQ(run.status, c.status) << label << run.err;
        if (c.status == 2) {
            EXPECT_THAT(run.err, HasSubstr("neither a key name (date, title")) << label;
        }
    }
}

TEST_F(TarnprobeDemo, KeysOfSeveralFilesCarryTheirNamesInEveryFormat) {
    const std::string junk = sDir->Write("keys-junk.bin", std::string("no"));
    const std::vector<std::string> keys{"--key", "title", "--key", "duration"};
    // Both files follow the options on each run, the accepted one first and the refused one
    // second, so the cases below differ in their options alone.
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = keys;
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(sDemo);
        args.push_back(junk);
        return RunTool("tarnprobe", args);
    };
    const ToolRun text = run({});
    EXPECT_EQ(text.status, 1) << "one file was refused";
    // A refused file still prints a line for each key, with an empty value. A script can therefore
    // count on two lines a file here, whatever became of the file.
    EXPECT_EQ(text.out,
              sDemo + ":The Tarn Demo\n" + sDemo + ":150000\n" + junk + ":\n" + junk + ":\n");
    EXPECT_EQ(run({"--no-filename"}).out, "The Tarn Demo\n150000\n\n\n");

    const Json reports = ParseReports(run({"-f", "json"}));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0]["keys"],
              Json::parse(R"({"title": "The Tarn Demo", "duration": "150000"})"));
    EXPECT_EQ(reports[1]["keys"], Json::parse(R"({"title": null, "duration": null})"));
    EXPECT_EQ(reports[1]["accepted"], false);
    // Asking for keys drops the movie from the report, while `accepted` stays so that a null title
    // can be told from a refusal.
    EXPECT_FALSE(reports[0].contains("movie"));

    const ToolRun lines = run({"-f", "jsonl"});
    std::istringstream in(lines.out);
    std::vector<Json> objects;
    for (std::string line; std::getline(in, line);) objects.push_back(Json::parse(line));
    ASSERT_EQ(objects.size(), 2u);
    // A line of jsonl is the same object as the matching element of the json array.
    EXPECT_EQ(objects[0], reports[0]);
}

TEST_F(TarnprobeDemo, DeviceLanguageComesFromTheOptionOrTheShell) {
    struct Case {
        std::vector<std::string> args;
        ToolEnvironment environment;
        std::string title;
    };
    // The order of precedence, from strongest to weakest: --language, LC_ALL, LC_MESSAGES, LANG.
    // Two and three letter codes both choose the French title, and what follows the language in a
    // locale, such as _FR, .UTF-8 or @euro, does not disturb it.
    const Case cases[] = {
        {{"--language", "fr"}, {}, "La démo Tarn"},
        {{"--language", "fra"}, {}, "La démo Tarn"},
        {{"--language", "ja"}, {}, "ターンのデモ"},
        {{"--language", "en"}, {{"LANG", "fr_FR.UTF-8"}}, "The Tarn Demo"},
        {{}, {{"LANG", "fr_FR.UTF-8"}}, "La démo Tarn"},
        {{}, {{"LANG", "fr_FR.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, "ターンのデモ"},
        {{}, {{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LC_ALL", "fr_FR@euro"}}, "La démo Tarn"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--key", "7"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(sDemo);
        const ToolRun run = RunTool("tarnprobe", args, c.environment);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.title + "\n") << ::testing::PrintToString(c.args) << " with "
                                           << ::testing::PrintToString(c.environment);
    }
}

// Compares the whole log text, so a change of its wording would make this false everywhere. The
// check with --language none below expects true, which keeps the checks for its absence from
// passing for that reason.
bool Warned(const Json& report) {
    bool warned = false;
    for (const Json& line : report["log"]) warned |= line["text"] == "Failed to get mISO3Lang!";
    return warned;
}

TEST_F(TarnprobeDemo, ALocaleWithoutALanguageGivesEnglish) {
    // In the first case LC_ALL=C overrides a French LANG, so the title has to be English and not
    // the French one that LANG alone would give.
    const ToolEnvironment locales[] = {
        {{"LANG", "fr_FR.UTF-8"}, {"LC_ALL", "C"}},
        {{"LANG", "POSIX"}},
        {{"LANG", "C.UTF-8"}},
        {},  // nothing set
    };
    for (const ToolEnvironment& environment : locales) {
        const std::string label = ::testing::PrintToString(environment);
        const Json report = ProbeOne({sDemo}, environment);
        EXPECT_EQ(report["keys"]["title"], "The Tarn Demo") << label;
        EXPECT_FALSE(Warned(report)) << label;
        // A second run is needed because the notice about the chosen language goes to standard
        // error with -v, while the report is read from standard output.
        const ToolRun verbose = RunTool("tarnprobe", {"-v", "--key", "title", sDemo}, environment);
        EXPECT_THAT(verbose.err, HasSubstr("the device language is English (en)")) << label;
    }
    // The library's own behaviour without a device language, when asked for.
    EXPECT_TRUE(Warned(ProbeOne({"--language", "none", sDemo})));
    // An icon needs a device language; it is there under C.
    const std::string png = sDir->File("c-icon.png");
    // The run is checked for its status and for a file with content; the pixels are compared in
    // another test.
    const ToolRun icon = RunTool("tarnprobe", {"--icon", png, sDemo}, {{"LANG", "C"}});
    EXPECT_EQ(icon.status, 0) << icon.err;
    EXPECT_FALSE(ReadBytes(png).empty());
}

TEST_F(TarnprobeDemo, VerbosityChoosesTheLogLinesTheReportKeeps) {
    // Starts above any Android log priority, so an empty log gives 99 and passes a "not lower
    // than" check. Along the way it pins the fields of the log lines it sees.
    auto lowestPriority = [](const Json& report) {
        int lowest = 99;
        for (const Json& line : report["log"]) {
            EXPECT_THAT(Names(line), ElementsAre("priority", "tag", "text"));
            lowest = std::min(lowest, line["priority"].get<int>());
        }
        return lowest;
    };
    // Each -v lowers the threshold by one, in Android's numbering: warnings (5), then information
    // (4), then debug (3). The last of these is an equality, so it also proves that debug lines
    // are really there.
    EXPECT_GE(lowestPriority(ProbeOne({"--language", "en", sDemo})), 5);
    EXPECT_GE(lowestPriority(ProbeOne({"-v", "--language", "en", sDemo})), 4);
    EXPECT_EQ(lowestPriority(ProbeOne({"-v", "-v", "--language", "en", sDemo})), 3);
    // Run without a device language, which makes the library log a warning, so that -q has
    // something to leave out. The log stays in the report as an empty array.
    EXPECT_EQ(ProbeOne({"-q", "--language", "none", sDemo})["log"], Json::array());
}

TEST_F(TarnprobeDemo, WindowReadsAFileEmbeddedInALargerOne) {
    const std::vector<uint8_t> demo = ReadBytes(sDemo);
    // The demo starts at byte 4096 of the larger file, with other bytes on both sides, so a reader
    // that ignores the window finds no movie at the start.
    const TempFile larger(demo, 4096, 1000);
    const std::string& path = larger.path();
    const std::string length = std::to_string(demo.size());

    Json direct = ProbeOne({"--language", "en", sDemo});
    Json windowed = ProbeOne({"--language", "en", "--offset", "4096", "--length", length, path});
    ASSERT_EQ(windowed["accepted"], true) << windowed.dump(1);
    // The path is the one field that must differ. Once it is gone the reports are compared whole,
    // log included, so an offset that leaked into some other field would be noticed.
    direct.erase("file");
    windowed.erase("file");
    EXPECT_EQ(windowed, direct);

    EXPECT_EQ(ProbeOne({"--offset", "4096", path})["accepted"], true) << "to the end of the file";
    EXPECT_EQ(ProbeOne({path})["accepted"], false);
    // One byte too early is enough for a refusal, which shows that the window's start is taken
    // exactly and the file is not searched for a movie.
    EXPECT_EQ(ProbeOne({"--offset", "4095", "--length", length, path})["accepted"], false);
}

// The manifest is gathered from the data source given: a window gives what its bytes give by
// path, and a plain movie without Tarn atoms gives its tracks, in the window too.
TEST_F(TarnprobeDemo, ManifestOfAWindowIsTheManifestOfItsBytes) {
    const std::vector<uint8_t> demo = ReadBytes(sDemo);
    const TempFile larger(demo, 4096, 1000);
    const std::string length = std::to_string(demo.size());
    const ToolRun direct = RunTool("tarnprobe", {"-f", "manifest", sDemo});
    const ToolRun windowed = RunTool(
        "tarnprobe", {"-f", "manifest", "--offset", "4096", "--length", length, larger.path()});
    ASSERT_EQ(windowed.status, 0) << windowed.err;
    EXPECT_EQ(windowed.out, direct.out);
    // Two equal but empty manifests would pass the comparison above, so the demo's metadata has to
    // be there.
    EXPECT_GT(Json::parse(windowed.out)["metadata"].size(), 5u);

    // A file with just a type box and a movie from the default MovieSpec. It has no Tarn atoms,
    // yet a manifest can still be made from its tracks.
    TarnWriter plain;
    plain.Begin("ftyp").Fourcc("isom").U32(0).Fourcc("isom").End();
    WriteMoov(plain, MovieSpec{});
    const TempFile plainInWindow(plain.Data(), 100, 50);
    const ToolRun starter =
        RunTool("tarnprobe", {"-f", "manifest", "--offset", "100", "--length",
                              std::to_string(plain.Size()), plainInWindow.path()});
    // The missing atoms are told on standard error and do not count as a failure, so standard
    // output stays pure JSON.
    EXPECT_EQ(starter.status, 0) << starter.err;
    EXPECT_THAT(starter.err, HasSubstr("no Tarn atoms"));
    const Json manifest = Json::parse(starter.out);
    ASSERT_EQ(manifest["tracks"].size(), MovieSpec{}.tracks.size()) << starter.out;
    EXPECT_EQ(manifest["tracks"][0]["track_id"], MovieSpec{}.tracks[0].trackId);
}

TEST_F(TarnprobeDemo, ManifestsOfSeveralFilesAreOneJsonArray) {
    const ToolRun one = RunTool("tarnprobe", {"-f", "manifest", sDemo});
    // The same file given twice counts as two inputs. That turns the output into an array, where
    // one file alone gives the bare manifest.
    const ToolRun two = RunTool("tarnprobe", {"-f", "manifest", sDemo, sDemo});
    ASSERT_EQ(two.status, 0) << two.err;
    // Parsing without exceptions gives a discarded value for malformed text, so the assertion
    // below fails and prints the output; a throw would hide it.
    const Json both = Json::parse(two.out, nullptr, false);
    ASSERT_TRUE(both.is_array()) << two.out;
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], Json::parse(one.out));
    EXPECT_EQ(both[1], both[0]);
    // A file that cannot be read has no manifest: an empty object in its place, and status 1.
    const ToolRun withMissing =
        RunTool("tarnprobe", {"-f", "manifest", sDemo, sDir->File("missing.tarn")});
    EXPECT_EQ(withMissing.status, 1);
    EXPECT_EQ(Json::parse(withMissing.out)[1], Json::object());
}

TEST_F(TarnprobeDemo, ReadsTheDemoPast4GiBInASparseFileByPathAndByWindow) {
    // Offsets past 4 GiB do not fit 32 bits: 4294967296 would wrap to 0. A reader that cut an
    // offset short anywhere would look in the wrong place and differ from the direct report. Being
    // sparse, the file takes little room on disk.
    const test::LargeSparseFile large(ReadBytes(sDemo));
    Json direct = ProbeOne({"--language", "en", sDemo});
    Json byPath = ProbeOne({"--language", "en", large.path()});
    Json byWindow = ProbeOne({"--language", "en", "--offset", std::to_string(large.windowOffset()),
                              "--length", std::to_string(large.windowLength()), large.path()});
    ASSERT_EQ(byPath["accepted"], true) << byPath.dump(1);
    ASSERT_EQ(byWindow["accepted"], true) << byWindow.dump(1);
    for (Json* report : {&direct, &byPath, &byWindow}) report->erase("file");
    EXPECT_EQ(byPath, direct);
    EXPECT_EQ(byWindow, direct);
}

TEST_F(TarnprobeDemo, IconIsTheLibrarysFrameAsAPng) {
    const std::string png = sDir->File("icon.png");
    const ToolRun run = RunTool("tarnprobe", {"--language", "en", "--icon", png, sDemo});
    ASSERT_EQ(run.status, 0) << run.err;
    const RgbImage written = DecodePng(ReadBytes(png));

    // The library, called here within the test, takes the language from this property, where the
    // tool got it from its option. Both must be English, or the two icons could be different
    // pictures.
    ScopedProperty language("persist.sys.language", "en");
    std::unique_ptr<TarnMetadataRetrieverInterface> retriever(
        TarnMetadataRetrieverInterface::create());
    ASSERT_EQ(retriever->setDataSource(sDemo.c_str()), 1);
    // The caller owns the frame that comes back, hence the unique_ptr.
    std::unique_ptr<android::VideoFrame> frame(retriever->getTarnIconImage());
    ASSERT_NE(frame, nullptr);
    const RgbImage expected = ExpandFrame(*frame);

    // Fixed numbers as well as the frame's: if decoding had failed and the frame were empty too,
    // comparing the two with each other alone would pass.
    EXPECT_EQ(written.width, 160u);
    EXPECT_EQ(written.height, 120u);
    EXPECT_EQ(written.width, expected.width);
    EXPECT_EQ(written.height, expected.height);
    EXPECT_TRUE(written.rgb == expected.rgb) << "the PNG's pixels differ from the frame's";
    // A gradient: a comparison of a blank image with a blank image would prove nothing.
    std::set<std::vector<uint8_t>> colours;
    // The bound keeps the last triple inside the buffer. For 160x120 that is 57600 bytes, and the
    // last pixel starts at 57597.
    for (size_t i = 0; i + 2 < written.rgb.size(); i += 3) {
        colours.insert({written.rgb[i], written.rgb[i + 1], written.rgb[i + 2]});
    }
    EXPECT_GT(colours.size(), 100u);
}

TEST_F(TarnprobeDemo, TextReportAlignsEachSectionAndNestsTrackMetadata) {
    const ToolRun run = RunTool("tarnprobe", {"--language", "en", sDemo});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "File");
    EXPECT_THAT(run.out, HasSubstr("\n  title        : The Tarn Demo\n"));

    // Rows follow their heading one level deeper, and a section's colons share one column.
    auto indentOf = [](const std::string& line) { return line.find_first_not_of(' '); };
    size_t headingIndent = 0;
    // npos means that no row has been seen since the last heading. The first row then sets the
    // column for the rows after it.
    size_t column = std::string::npos;
    int nestedRows = 0;
    for (const std::string& line : lines) {
        // A line with " : " is a row and any other line is a heading, which starts a new
        // alignment. In the keys section the longest name has 12 letters and the indent is 2, so "
        // : " is found at 14 for `title` as for the others.
        const size_t colon = line.find(" : ");
        if (colon == std::string::npos) {
            headingIndent = indentOf(line);
            column = std::string::npos;
            continue;
        }
        EXPECT_EQ(indentOf(line), headingIndent + 2) << line;
        if (column == std::string::npos) column = colon;
        EXPECT_EQ(colon, column) << line;
        // A heading indented by two belongs to a track, so its rows are the nested metadata. They
        // are counted because the loop would also pass on a report that had none.
        if (headingIndent == 2) ++nestedRows;
    }
    EXPECT_GT(nestedRows, 0) << "no track metadata nested under its track:\n" << run.out;
}

// ---------------------------------------------------------------------------------------------
// Exit status and the messages for files that are not probed

TEST_F(TarnprobeDemo, ExitStatusTellsAcceptedRefusedUnreadableAndUsageErrors) {
    const std::string junk = sDir->Write("junk.bin", std::string("not a Tarn file at all"));
    const std::string missing = sDir->File("missing.tarn");
    const std::string fifo = sDir->File("pipe.tarn");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // a probe that opened it would wait forever
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string err;  // a part of standard error; empty: standard error is empty
    };
    // Status 0 means that the file was accepted, 1 that some file was refused or could not be
    // read, and 2 that the command line itself was wrong. The last two cases show the border:
    // --icon with two files is a usage error, while --icon on a refused file is a failure of that
    // file.
    const Case cases[] = {
        {"accepted", {sDemo}, 0, ""},
        {"refused", {junk}, 1, junk + ": not accepted: 95 missing-atom"},
        {"missing", {missing}, 1, missing + ": cannot open: No such file or directory"},
        {"directory without -r", {sDir->path()}, 1, sDir->path() + ": is a directory"},
        {"named pipe", {fifo}, 1, fifo + ": not a regular file"},
        {"unknown option", {"--bogus", sDemo}, 2, "--bogus"},
        {"no file", {}, 2, "paths is required"},
        {"unknown format", {"-f", "xml", sDemo}, 2, "xml"},
        {"language too long", {"--language", "english", sDemo}, 2, "two or three letters"},
        {"language not letters", {"--language", "e1", sDemo}, 2, "two or three letters"},
        {"no jobs", {"-j", "0", sDemo}, 2, "--jobs"},
        {"icon of two files", {"--icon", sDir->File("x.png"), sDemo, sDemo}, 2, "exactly one"},
        {"icon of a file without one", {"--icon", sDir->File("y.png"), junk}, 1, "not accepted"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool("tarnprobe", c.args);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
        // An accepted file must leave standard error empty. HasSubstr with an empty string would
        // match anything and check nothing.
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "") << c.what;
        } else {
            EXPECT_THAT(run.err, HasSubstr(c.err)) << c.what;
        }
    }
}

TEST_F(TarnprobeDemo, EveryFileIsProbedWhenSomeCannotBe) {
    const std::string junk = sDir->Write("junk2.bin", std::string(64, 'x'));
    const std::string missing = sDir->File("gone.tarn");
    // The missing file comes first and a directory last, so the accepted demo and the junk are
    // reached only if the batch goes on after a failure. The reports keep the order of the command
    // line, with an entry even for a path that could not be opened.
    const ToolRun run = RunTool("tarnprobe", {"-f", "json", missing, sDemo, junk, sDir->path()});
    EXPECT_EQ(run.status, 1);
    const Json reports = ParseReports(run);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0]["file"], missing);
    EXPECT_EQ(reports[0]["accepted"], false);
    EXPECT_EQ(reports[1]["accepted"], true);
    EXPECT_EQ(reports[1]["keys"]["num_tracks"], "4");
    EXPECT_EQ(reports[2]["accepted"], false);
    EXPECT_EQ(reports[2]["result"], Json::parse(R"({"code": 95, "name": "missing-atom",
        "description": "the file has no movie atom or no profile atom"})"));
    EXPECT_EQ(reports[3]["accepted"], false);

    // One line for each file that was not accepted, naming it.
    std::istringstream err(run.err);
    std::vector<std::string> lines;
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << run.err;
    EXPECT_THAT(lines[0], HasSubstr(missing));
    EXPECT_THAT(lines[1], HasSubstr(junk));
    EXPECT_THAT(lines[2], HasSubstr(sDir->path()));
}

TEST(Tarnprobe, VersionAndHelpExitZero) {
    // Neither option needs a file, though a run without one is otherwise a usage error.
    const ToolRun version = RunTool("tarnprobe", {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out, ::testing::StartsWith("tarnprobe "));
    const ToolRun help = RunTool("tarnprobe", {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--format", "--key", "--language", "--all-tracks", "--offset", "--length", "--icon",
          "--extract-artworks", "--recursive", "--jobs", "--verbose"}) {
        EXPECT_THAT(help.out, HasSubstr(option));
    }
}

// ---------------------------------------------------------------------------------------------
// CSV, and outputs that cannot be written (hostile bytes in a file: HostileFileTest.cpp)

TEST_F(TarnprobeDemo, CsvHasOneRowPerFileWithTheStandardKeys) {
    const std::string junk = sDir->Write("csv-junk.bin", std::string(64, 'x'));
    const ToolRun run = RunTool("tarnprobe", {"-f", "csv", "--language", "en", sDemo, junk});
    EXPECT_EQ(run.status, 1);
    // Five fixed columns come before the ten keys. An accepted row leaves the code, the name and
    // the error empty; a refused one fills in 95 and missing-atom. Its other keys are empty, but
    // num_tracks is 0 and not blank. Rows end in CRLF, the header included.
    EXPECT_EQ(run.out,
              "file,accepted,result_code,result_name,error,date,title,duration,num_tracks,"
              "mimetype,has_audio,has_video,video_width,video_height,protected\r\n" +
                  sDemo +
                  ",true,,,,20130603T160000.000Z,The Tarn Demo,150000,4,video/vnd.brevan.qvf,"
                  "yes,yes,1440,1080,\r\n" +
                  junk + ",false,95,missing-atom,,,,,0,,,,,,\r\n");
    // With --key the chosen key takes the place of the ten standard columns, and the five before
    // them stay.
    const ToolRun keys =
        RunTool("tarnprobe", {"-f", "csv", "--key", "title", "--language", "fr", sDemo});
    EXPECT_EQ(keys.out, "file,accepted,result_code,result_name,error,title\r\n" + sDemo +
                            ",true,,,,La démo Tarn\r\n");
}

TEST_F(TarnprobeDemo, OutputsThatCannotBeWrittenAreErrorsWithTheirReason) {
    // Writing to /dev/full fails with "No space left on device" on Linux. The redirection is the
    // shell's work, so the command goes through /bin/sh.
    const std::string command =
        ToolShellCommand("tarnprobe") + " -f json " + sDemo + " > /dev/full";
    const ToolRun full = RunProgram("/bin/sh", {"-c", command});
    EXPECT_EQ(full.status, 1);
    EXPECT_THAT(full.err, HasSubstr("cannot write the output: No space left on device"));
    // Here the shell starts the tool with its standard output closed, so the first write meets a
    // bad descriptor.
    const ToolRun closed =
        RunProgram("/bin/sh", {"-c", ToolShellCommand("tarnprobe") + " " + sDemo + " >&-"});
    EXPECT_EQ(closed.status, 1);
    EXPECT_THAT(closed.err, HasSubstr("cannot write the output: Bad file descriptor"));
    // A reader that goes away ends the batch as it ends any filter: by the signal, quietly.
    std::string many;
    // The output has to outgrow what a pipe buffers. Otherwise the tool could finish writing
    // before `head` has gone, and no signal would come.
    for (int i = 0; i < 400; ++i) many += " " + sDemo;
    // PIPESTATUS belongs to bash, so plain sh will not do here. It gives the tool's own status
    // where the pipeline would give that of `head`. A process ended by SIGPIPE, signal 13, shows
    // as 128 + 13 = 141.
    const ToolRun piped =
        RunProgram("/bin/bash", {"-c", ToolShellCommand("tarnprobe") + " -f jsonl -j 2" + many +
                                           " | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}"});
    EXPECT_EQ(piped.status, 128 + SIGPIPE);
    EXPECT_EQ(piped.err, "");

    // The icon written over its own input is refused, and the input stays.
    const std::string copy = sDir->Write("own-icon.tarn", ReadBytes(sDemo));
    const ToolRun own = RunTool("tarnprobe", {"--icon", copy, copy});
    EXPECT_EQ(own.status, 1);
    EXPECT_THAT(own.err, HasSubstr(copy + ": is an input of this run"));
    EXPECT_TRUE(ReadBytes(copy) == ReadBytes(sDemo));
    // The extra "/./" spells the same file differently, so comparing the two paths as text would
    // not catch it.
    const ToolRun linked =
        RunTool("tarnprobe", {"--icon", sDir->path() + "/./own-icon.tarn", copy});
    EXPECT_EQ(linked.status, 1) << "the same file by another name";

    // The demo is a file, so it cannot serve as the directory of the output.
    const ToolRun nowhere = RunTool("tarnprobe", {"--icon", sDemo + "/x.png", sDemo});
    EXPECT_EQ(nowhere.status, 1);
    // The directory that cannot be made under a file: libstdc++ and libc++ word it differently.
    EXPECT_THAT(nowhere.err,
                ::testing::AnyOf(HasSubstr("cannot write " + sDemo + ": Not a directory"),
                                 HasSubstr("cannot write " + sDemo + ": File exists")));
}

TEST_F(TarnprobeDemo, ExtractedArtworksNeverCollideOrOverwrite) {
    ScratchDir work;
    // Two inputs with the same file name in different directories: artworks named after the file
    // name alone would overwrite one another.
    const std::string a = work.Write("a/x.tarn", ReadBytes(sDemo));
    const std::string b = work.Write("b/x.tarn", ReadBytes(sDemo));
    const std::string out = work.File("out");
    const ToolRun first = RunTool("tarnprobe", {"-f", "json", "--extract-artworks", out, a, b});
    ASSERT_EQ(first.status, 0) << first.err;
    const Json reports = ParseReports(first);
    // A set, so two artworks that were given one path count once and the total falls short of
    // eight.
    std::set<std::string> written;
    for (const Json& report : reports) {
        for (const Json& icon : report["movie"]["icons"]) {
            for (const Json& art : icon["artworks"]) written.insert(art["written_to"]);
        }
    }
    EXPECT_EQ(written.size(), 8u) << "four icons of each file, each under its own name";
    // An artwork's path is the output directory followed by the input's whole path. substr(1)
    // drops the leading slash, so /w/a/x.tarn gives out/w/a/x.tarn.icon-0-0.png.
    EXPECT_EQ(written.count(out + "/" + a.substr(1) + ".icon-0-0.png"), 1u)
        << ::testing::PrintToString(written);
    for (const std::string& path : written) {
        EXPECT_TRUE(ReadBytes(path).size() > 0) << path;
    }

    // The artworks of `a` are there from the first run, so without --force this one has to stop at
    // them.
    const ToolRun again = RunTool("tarnprobe", {"--extract-artworks", out, a});
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(again.err, HasSubstr("exists (use --force to replace it)"));
    const ToolRun forced = RunTool("tarnprobe", {"--force", "--extract-artworks", out, a});
    EXPECT_EQ(forced.status, 0) << forced.err;
    // Even with --force, no artwork replaces a file the same run probes.
    const std::string artwork = out + "/" + a.substr(1) + ".icon-0-0.png";
    const std::vector<uint8_t> before = ReadBytes(artwork);
    // The artwork is named as an input here, and extracting from `a` would write to that same
    // path. A PNG is refused as a movie anyway and gives status 1 by itself, so it is the message
    // and the unchanged bytes that prove the point.
    const ToolRun overInput =
        RunTool("tarnprobe", {"--force", "--extract-artworks", out, a, artwork});
    EXPECT_EQ(overInput.status, 1);
    EXPECT_THAT(overInput.err, HasSubstr(artwork + ": is an input of this run"));
    EXPECT_TRUE(ReadBytes(artwork) == before);
    // Nothing half-written is left: no temporary files beside the artworks.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

TEST(Tarnprobe, UsageErrorsSayTheRangeInWords) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The value with twenty nines is beyond even an unsigned 64-bit integer, so it must be refused
    // and not wrapped or clamped. The messages quote the value as it was typed.
    const Case cases[] = {
        {{"-j", "0"}, "--jobs: takes a whole number from 1 to 1024, not '0'"},
        {{"--offset", "99999999999999999999"},
         "--offset: takes a whole number from 0 to 9223372036854775807, not "
         "'99999999999999999999'"},
        {{"--length", "-5"}, "--length: takes a whole number from 0 to"},
        {{"--offset", "1.5"}, "not '1.5'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The file need not exist: the options are judged first, so the status is 2 and not the 1
        // of a file that cannot be opened.
        args.push_back("file.tarn");
        const ToolRun run = RunTool("tarnprobe", args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(c.args);
        EXPECT_THAT(run.err, HasSubstr(c.err));
        // Guards against a range printed as floating point numbers.
        EXPECT_THAT(run.err, ::testing::Not(HasSubstr("0.000000")));
    }
}

TEST_F(TarnprobeDemo, EveryReportValidatesAgainstTheSchema) {
    ScratchDir work;
    const std::string hostile = WriteHostileFile(work);
    const std::string refused = work.Write("refused.bin", std::string(64, 'r'));
    const std::string fifo = work.File("pipe.tarn");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<uint8_t> demo = ReadBytes(sDemo);
    const TempFile window(demo, 4096, 10);
    // Together the runs cover accepted, refused and unreadable files, a named pipe, a directory, a
    // window, artworks, an icon that fails, reports of keys alone and a whole tree. Several of
    // them are bound to fail in part, so the loop asks for output and not for status 0.
    const std::vector<std::vector<std::string>> runs = {
        {"--language", "en", sDemo, hostile, refused, fifo, work.File("missing"), work.path()},
        {"--language", "fr", "--all-tracks", "-v", "-v", sDemo},
        {"--language", "none", "-q", sDemo},
        {"--offset", "4096", "--length", std::to_string(demo.size()), window.path()},
        {"--extract-artworks", work.File("art"), "--icon", work.File("icon.png"), sDemo},
        {"--icon", work.File("none.png"), hostile},  // with its problem
        {"--key", "title", "--key", "protected", "--key", "1000", sDemo, refused, fifo},
        {"-r", "--ext", "*", work.path()},
    };
    ScratchDir reports;  // outside the tree that -r probes
    // The validator takes the schema first and the report files after it, so a single process
    // checks the lot.
    std::vector<std::string> args{TARN_SOURCE_DIR "/docs/tarnprobe-report.schema.json"};
    int expected = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        for (const char* format : {"json", "jsonl"}) {
            std::vector<std::string> run{"-f", format};
            run.insert(run.end(), runs[i].begin(), runs[i].end());
            const ToolRun probed = RunTool("tarnprobe", run);
            EXPECT_NE(probed.out, "") << ::testing::PrintToString(run) << probed.err;
            args.push_back(
                reports.Write("reports-" + std::to_string(i) + "." + format, probed.out));
            // Counted for json alone. The jsonl run of the same arguments must hold as many
            // reports, which is why the validator's count is compared with twice this sum.
            if (std::string(format) == "json")
                expected += static_cast<int>(ParseReports(probed).size());
        }
    }
    const ToolRun validated =
        RunProgram(TARN_SOURCE_DIR "/tests/tools/support/validate-reports", args);
    EXPECT_EQ(validated.status, 0) << validated.err;
    EXPECT_EQ(validated.out, std::to_string(2 * expected) + "\n");
    // The first seven runs name 14 files between them, so the walk of the tree has to add at least
    // two. An empty walk would otherwise go unnoticed.
    EXPECT_GT(expected, 15);
}

// The schema holds an accepted report to what it promises and lets every object gain fields,
// as docs/json.md says they may: edits of the demo's report, each valid or not.
TEST_F(TarnprobeDemo, TheSchemaRequiresWhatAReportPromisesAndAllowsNewFields) {
    const Json demo = ProbeOne({sDemo});
    struct Case {
        const char* name;
        std::function<void(Json*)> edit;
        bool valid;
    };
    // Each case edits its own copy of the demo's report. The valid cases matter as much as the
    // others: a validator that failed on everything would satisfy the invalid ones.
    const Case cases[] = {
        {"the report as it is", [](Json*) {}, true},
        {"new fields in every object",
         [](Json* r) {
             (*r)["new"] = 1;
             (*r)["movie"]["new"] = 1;
             (*r)["movie"]["metadata"][0]["new"] = 1;
             (*r)["movie"]["icons"][0]["artworks"][0]["new"] = 1;
             (*r)["tracks"][0]["new"] = 1;
             (*r)["default_tracks"]["new"] = 1;
             (*r)["log"].push_back({{"priority", 5}, {"tag", "t"}, {"text", "x"}, {"new", 1}});
         },
         true},
        {"accepted without keys", [](Json* r) { r->erase("keys"); }, false},
        {"accepted without its movie", [](Json* r) { r->erase("movie"); }, false},
        {"accepted without tracks", [](Json* r) { r->erase("tracks"); }, false},
        {"a --key report: keys alone",
         [](Json* r) {
             // The four fields go together. Taking away the movie or the tracks alone leaves an
             // invalid report, as the cases above show, while a report of keys alone has none of
             // them.
             for (const char* field : {"movie", "tracks", "default_tracks", "log"}) r->erase(field);
         },
         true},
        {"refused with a movie",
         [](Json* r) {
             (*r)["accepted"] = false;
             (*r)["result"] = {{"code", 95}, {"name", "missing-atom"}, {"description", "x"}};
         },
         false},
        {"refused without a result or an error",
         [](Json* r) {
             (*r)["accepted"] = false;
             // The log and the keys stay, so what makes this report invalid is that nothing says
             // why the file was refused.
             for (const char* field : {"movie", "tracks", "default_tracks"}) r->erase(field);
         },
         false},
    };
    ScratchDir work;
    for (const Case& c : cases) {
        Json report = demo;
        c.edit(&report);
        // Wrapped in an array, the form that -f json prints. The file is written anew for each
        // case.
        const std::string file = work.Write("report.json", Json::array({report}).dump());
        const ToolRun validated =
            RunProgram(TARN_SOURCE_DIR "/tests/tools/support/validate-reports",
                       {TARN_SOURCE_DIR "/docs/tarnprobe-report.schema.json", file});
        EXPECT_EQ(validated.status == 0, c.valid) << c.name << "\n" << validated.err;
    }
}

// ---------------------------------------------------------------------------------------------
// Directory trees

TEST_F(TarnprobeDemo, RecursiveTakesTheTarnExtensionsAndReportsUnreadableDirectories) {
    ScratchDir tree;
    const std::vector<uint8_t> demo = ReadBytes(sDemo);
    tree.Write("one.tarn", demo);
    tree.Write("sub/two.TARN", demo);
    tree.Write("sub/three.qvf", demo);
    tree.Write("notes.txt", std::string("text"));
    tree.Write("clip.mp4", std::string("not tarn either"));
    tree.Write("locked/hidden.tarn", demo);
    tree.Write("zzz/last.tarn", demo);

    // Reduces a jsonl report to bare file names in the order printed, which makes the order of the
    // walk part of what is checked.
    auto probed = [](const ToolRun& run) {
        std::vector<std::string> names;
        std::istringstream in(run.out);
        for (std::string line; std::getline(in, line);) {
            names.push_back(std::filesystem::path(Json::parse(line)["file"].get<std::string>())
                                .filename()
                                .string());
        }
        return names;
    };
    const ToolRun plain = RunTool("tarnprobe", {"-r", "-f", "jsonl", tree.path()});
    EXPECT_EQ(plain.status, 0) << plain.err;
    // The order is that of the paths, files and directories together: locked/, one.tarn, sub/,
    // zzz/. Within sub/, three.qvf comes before two.TARN, whose capitals do not keep it out. The
    // .txt and .mp4 files are passed over in silence.
    EXPECT_THAT(probed(plain),
                ElementsAre("hidden.tarn", "one.tarn", "three.qvf", "two.TARN", "last.tarn"));
    const ToolRun every = RunTool("tarnprobe", {"-r", "-f", "jsonl", "--ext", "*", tree.path()});
    EXPECT_EQ(every.status, 1) << "the text files are not Tarn files";
    EXPECT_EQ(probed(every).size(), 7u);
    // --ext replaces the usual extensions with a list separated by commas, and takes them with or
    // without the dot.
    EXPECT_THAT(
        probed(RunTool("tarnprobe", {"-r", "-f", "jsonl", "--ext", ".mp4,txt", tree.path()})),
        ElementsAre("clip.mp4", "notes.txt"));

    // A directory that cannot be read is named, and the rest of the tree is probed. As root,
    // permissions do not stop reading: the probe then runs as nobody.
    std::filesystem::permissions(tree.path(), std::filesystem::perms::all);
    for (const char* dir : {"", "/sub", "/zzz"}) {
        std::filesystem::permissions(tree.path() + dir, std::filesystem::perms::all);
    }
    std::filesystem::permissions(tree.path() + "/locked", std::filesystem::perms::none);
    std::vector<std::string> command = ToolCommand("tarnprobe");
    command.insert(command.end(), {"-r", "-f", "jsonl", tree.path()});
    // 65534 is the customary number of the user nobody. The supplementary groups are cleared too,
    // because one of them might still grant access.
    if (geteuid() == 0) {
        command.insert(command.begin(),
                       {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    const ToolRun locked =
        RunProgram(command[0], std::vector<std::string>(command.begin() + 1, command.end()));
    // Given back before the checks, so the tree can be read and removed again whatever they find.
    std::filesystem::permissions(tree.path() + "/locked", std::filesystem::perms::all);
    EXPECT_EQ(locked.status, 1);
    EXPECT_THAT(locked.err, HasSubstr(tree.path() + "/locked: cannot read the directory: "
                                                    "Permission denied"));
    EXPECT_THAT(probed(locked), ElementsAre("one.tarn", "three.qvf", "two.TARN", "last.tarn"));
}

// The walk goes on while the files are probed; what it meets is told where it met it, with any
// number of jobs.
TEST_F(TarnprobeDemo, AnUnreadableDirectoryIsToldInItsPlaceAmongTheFiles) {
    ScratchDir tree;
    const std::vector<uint8_t> demo = ReadBytes(sDemo);
    // The names fix the order of the walk: a refused file, the unreadable directory, another
    // refused file, then a good one. The message about `b` must therefore stand between two
    // others.
    const std::string refusedBefore = tree.Write("a.tarn", std::string("refused"));
    tree.Write("b/hidden.tarn", demo);
    const std::string refusedAfter = tree.Write("c.tarn", std::string("refused"));
    tree.Write("d/last.tarn", demo);
    for (const char* dir : {"", "/b", "/d"}) {
        std::filesystem::permissions(tree.path() + dir, std::filesystem::perms::all);
    }
    std::filesystem::permissions(tree.path() + "/b", std::filesystem::perms::none);
    auto probe = [&](const char* jobs) {
        std::vector<std::string> command = ToolCommand("tarnprobe");
        command.insert(command.end(), {"-r", "-f", "jsonl", "-j", jobs, tree.path()});
        if (geteuid() == 0) {
            command.insert(command.begin(),
                           {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        return RunProgram(command[0], std::vector<std::string>(command.begin() + 1, command.end()));
    };
    const ToolRun one = probe("1");
    // With four jobs the files may finish in any order, so output equal to that of one job shows
    // that both reports and messages are put back in the order of the walk.
    const ToolRun four = probe("4");
    std::filesystem::permissions(tree.path() + "/b", std::filesystem::perms::all);

    std::istringstream err(one.err);
    std::vector<std::string> lines;
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << one.err;
    EXPECT_THAT(lines[0], HasSubstr(refusedBefore + ": not accepted"));
    // Compared whole and not by a part, so the tool's name in front and the absence of anything
    // after the reason are fixed as well.
    EXPECT_EQ(lines[1], "tarnprobe: " + tree.path() +
                            "/b: cannot read the directory: " + "Permission denied");
    EXPECT_THAT(lines[2], HasSubstr(refusedAfter + ": not accepted"));
    EXPECT_EQ(one.status, 1);
    // The unreadable directory gets a message but no report, so three lines stand for the three
    // files that were reached.
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 3) << "a, c and d/last";
    EXPECT_EQ(four.err, one.err);
    EXPECT_EQ(four.out, one.out);
    EXPECT_EQ(four.status, one.status);
}

// The files a walk finds count as the files of the command line: one alone takes --icon and
// prints its keys without its name.
TEST_F(TarnprobeDemo, TheFilesOfAWalkCountForIconAndFileNames) {
    ScratchDir tree;
    const std::vector<uint8_t> demo = ReadBytes(sDemo);
    const std::string first = tree.Write("one/first.tarn", demo);
    // An empty directory adds no file, so the walk still counts as one.
    std::filesystem::create_directories(tree.File("one/empty"));
    const ToolRun alone = RunTool("tarnprobe", {"-r", "--key", "title", tree.File("one")});
    EXPECT_EQ(alone.out, "The Tarn Demo\n") << alone.err;
    const ToolRun icon =
        RunTool("tarnprobe", {"-r", "--icon", tree.File("icon.png"), tree.File("one")});
    EXPECT_EQ(icon.status, 0) << icon.err;
    EXPECT_TRUE(std::filesystem::exists(tree.File("icon.png")));

    const std::string second = tree.Write("one/second.tarn", demo);
    const ToolRun both = RunTool("tarnprobe", {"-r", "--key", "title", tree.File("one")});
    // A second file found by the walk is enough to bring the names in front of the values, though
    // the command line still has one path.
    EXPECT_EQ(both.out, first + ":The Tarn Demo\n" + second + ":The Tarn Demo\n");
    const ToolRun icons =
        RunTool("tarnprobe", {"-r", "--icon", tree.File("icons.png"), tree.File("one")});
    // Still a usage error, although the number of files is known only from the walk. No icon may
    // be written before that is settled, as the last check shows.
    EXPECT_EQ(icons.status, 2);
    EXPECT_THAT(icons.err, HasSubstr("--icon needs exactly one file"));
    EXPECT_FALSE(std::filesystem::exists(tree.File("icons.png")));
}

TEST(Tarnprobe, ProgressIsShownWhenAskedFor) {
    ScratchDir dir;
    dir.Write("a.tarn", TarnFileBytes().Data());
    dir.Write("b.tarn", TarnFileBytes().Data());
    const ToolRun shown = RunTool("tarnprobe", {"--progress", "-r", "-f", "jsonl", dir.path()});
    // The count runs up to the number of files the walk found, and the last line names the file
    // last in order.
    EXPECT_THAT(shown.err, HasSubstr("[2/2] " + dir.path() + "/b.tarn"));
    const ToolRun quiet = RunTool("tarnprobe", {"-r", "-f", "jsonl", dir.path()});
    EXPECT_EQ(quiet.err, "") << "standard error is not a terminal";
}

// ---------------------------------------------------------------------------------------------
// Many files in parallel

TEST(Tarnprobe, ParallelJobsGiveTheOutputOfOneJobInInputOrder) {
    ScratchDir dir;
    for (int i = 0; i < 200; ++i) {
        char name[32];
        // Three digits with leading zeros make the order of the names that of the numbers within a
        // directory. All of even/ comes before odd/, so the order of the walk differs from the
        // order of writing.
        std::snprintf(name, sizeof(name), "%s/file-%03d.tarn", i % 2 ? "odd" : "even", i);
        // Every tenth file from 7 to 197 is junk, 20 in all, which leaves the 180 accepted ones
        // counted below. Their lengths differ, as do the numbers in the others' titles and
        // durations, so a report in the wrong place cannot pass for its neighbour.
        if (i % 10 == 7) {
            dir.Write(name, std::string(static_cast<size_t>(i), 'j'));  // refused
            continue;
        }
        TarnFileSpec plan;
        plan.movie.timescale = 1000;
        plan.movie.duration = 1000u + static_cast<unsigned>(i);
        // Adds no track when i % 4 is 0 or 1, one for 2 and two for 3, with ids from 2 up. The
        // files thus differ in the work they take.
        for (uint32_t t = 1; t < static_cast<uint32_t>(i % 4); ++t) {
            plan.movie.tracks.push_back(AudioTrack(t + 1, "fra"));
        }
        UserMetadata usmt;
        usmt.records =
            std::vector<MetadataRecord>{TextRecord(1, "eng", "Title " + std::to_string(i))};
        plan.movie.usmt = usmt;
        dir.Write(name, TarnFileBytes(plan).Data());
    }

    const ToolRun one = RunTool("tarnprobe", {"-f", "jsonl", "-r", "-j", "1", dir.path()});
    const ToolRun eight = RunTool("tarnprobe", {"-f", "jsonl", "-r", "-j", "8", dir.path()});
    // The refused files alone make the status 1, so this is the expected end of the run and not a
    // failure of it.
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(eight.status, one.status);
    EXPECT_TRUE(eight.out == one.out) << "-j 8 printed other reports than -j 1";
    EXPECT_EQ(eight.err, one.err);

    std::istringstream in(one.out);
    std::vector<std::string> files;
    int accepted = 0;
    for (std::string line; std::getline(in, line);) {
        const Json report = Json::parse(line);
        const std::string file = report["file"];
        files.push_back(file);
        // Refused files are listed above but have no title or movie to compare.
        if (report["accepted"] != true) continue;
        ++accepted;
        // The name ends in three digits and ".tarn", eight characters, so "file-042.tarn" gives
        // "042" and stoi makes it 42. The title must then be "Title 42" and the duration 1042,
        // which ties each report to its own file.
        const int number = std::stoi(file.substr(file.size() - 8, 3));
        EXPECT_EQ(report["keys"]["title"], "Title " + std::to_string(number)) << file;
        EXPECT_EQ(report["movie"]["duration"], 1000 + number) << file;
    }
    ASSERT_EQ(files.size(), 200u);
    EXPECT_EQ(accepted, 180);
    // Sorted as whole paths, which puts even/file-198 before odd/file-001.
    EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));
    EXPECT_THAT(files.front(), HasSubstr("/even/file-000.tarn"));
    EXPECT_THAT(files.back(), HasSubstr("/odd/file-199.tarn"));
}

}  // namespace
}  // namespace TARN::test
