// tarnprobe and tarnmake, run as a person runs them: as processes on files, reading what they
// print and how they exit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spng.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/PngWriter.h"
#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"
#include "base/platform/VideoFrame.h"
#include "retriever/TarnMetadataRetrieverInterface.h"
#include "tests/support/LargeSparseFile.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ToolRunner.h"

namespace TARN::test {
namespace {

using Json = nlohmann::ordered_json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The report array of a `tarnprobe -f json` run; a failure when the output is not JSON.
Json ParseReports(const ToolRun& run) {
    // The last argument turns exceptions off: bad JSON comes back as a discarded value, so the
    // failure can show both output streams instead of an exception's text.
    Json reports = Json::parse(run.out, nullptr, false);
    EXPECT_FALSE(reports.is_discarded()) << "not JSON:\n" << run.out << "\nstderr:\n" << run.err;
    EXPECT_TRUE(reports.is_array());
    return reports;
}

// The one report of a `tarnprobe -f json` run on one file.
Json ProbeOne(const std::vector<std::string>& args, const ToolEnvironment& environment = {}) {
    // The format options go first and the caller's arguments after them, so a test passes only its
    // own options and the path.
    std::vector<std::string> all{"-f", "json"};
    all.insert(all.end(), args.begin(), args.end());
    const ToolRun run = RunTool("tarnprobe", all, environment);
    const Json reports = ParseReports(run);
    EXPECT_EQ(reports.size(), 1u) << run.out;
    // Any other count gives a null Json, since reports[0] would be out of range for an empty
    // array.
    return reports.size() == 1 ? reports[0] : Json();
}

// Json is the ordered kind, so the names come in the order the tool printed them, and ElementsAre
// on them checks the order as well as the set.
std::vector<std::string> Names(const Json& object) {
    std::vector<std::string> names;
    for (const auto& item : object.items()) names.push_back(item.key());
    return names;
}

// Texts of the records of `type` in a metadata list, in order.
std::vector<std::string> TextsOfType(const Json& records, uint32_t type) {
    // Records that carry hex instead of text are left out, so a raw record of the same type does
    // not show up here.
    std::vector<std::string> texts;
    for (const Json& r : records) {
        if (r["type"] == type && r.contains("text")) texts.push_back(r["text"]);
    }
    return texts;
}

// Pixels are three bytes each, row after row with no padding. Width and height stay 0 when
// decoding fails, so a failed decode cannot match a real image's size.
struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};

RgbImage DecodePng(const std::vector<uint8_t>& png) {
    RgbImage image;
    // The context is held by a unique_ptr with spng's own free function, so the early returns
    // below release it too.
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
    if (ctx == nullptr || spng_set_png_buffer(ctx.get(), png.data(), png.size()) != 0) return image;
    spng_ihdr ihdr{};
    size_t size = 0;
    // The header and the decoded size have to be known before decoding, as the buffer is sized
    // from them. Asking for RGB8 gives three bytes a pixel whatever colour type the PNG has.
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0 ||
        spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &size) != 0) {
        return image;
    }
    image.rgb.resize(size);
    // A failed decode gives a fresh empty image, not the partly filled buffer.
    if (spng_decode_image(ctx.get(), image.rgb.data(), size, SPNG_FMT_RGB8, 0) != 0) return {};
    image.width = ihdr.width;
    image.height = ihdr.height;
    return image;
}

// An RGB 5-6-5 frame with every channel widened to 8 bits by repeating its high bits.
RgbImage ExpandFrame(const android::VideoFrame& frame) {
    RgbImage image{frame.mWidth, frame.mHeight, {}};
    // The row length comes from the frame's total size, not from the width, so padding at the end
    // of a row is stepped over. The height must not be 0.
    const size_t stride = frame.mSize / frame.mHeight;
    for (uint32_t y = 0; y < frame.mHeight; ++y) {
        for (uint32_t x = 0; x < frame.mWidth; ++x) {
            uint16_t pixel;
            // memcpy takes the two bytes in host order and asks for no alignment of the frame's
            // data.
            std::memcpy(&pixel, frame.mData + y * stride + 2 * x, 2);
            const unsigned r = pixel >> 11, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
            // Repeating the high bits keeps both ends of the range: red 31 gives 248 | 7 = 255,
            // and 16 gives 128 | 4 = 132. Green has six bits, so 32 gives 128 | 2 = 130. The icon
            // test compares exactly, so the tool's PNG must be widened by the same rule.
            image.rgb.push_back(static_cast<uint8_t>(r << 3 | r >> 2));
            image.rgb.push_back(static_cast<uint8_t>(g << 2 | g >> 4));
            image.rgb.push_back(static_cast<uint8_t>(b << 3 | b >> 2));
        }
    }
    return image;
}

// An encoding failure is recorded as a test failure here, and the caller goes on with whatever
// bytes there are.
std::vector<uint8_t> GradientPng(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png;
    EXPECT_TRUE(EncodePng(GradientImage(width, height), {}, &png));
    return png;
}

// ---------------------------------------------------------------------------------------------
// tarnprobe on the demo

class TarnprobeDemo : public ::testing::Test {
protected:
    // The demo is made once for the whole suite. The tests share the file and the directory, so
    // they must leave sDemo unchanged and choose names in sDir that no other test uses, as
    // junk.bin and junk2.bin do.
    static void SetUpTestSuite() {
        sDir = new ScratchDir();
        sDemo = sDir->File("demo.tarn");
        const ToolRun made = RunTool("tarnmake", {"--demo", "-o", sDemo});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    static void TearDownTestSuite() {
        // The directory is held by pointer so that it ends with the suite and not at some point
        // during static destruction.
        delete sDir;
        sDir = nullptr;
    }

    static ScratchDir* sDir;
    static std::string sDemo;
};

ScratchDir* TarnprobeDemo::sDir = nullptr;
std::string TarnprobeDemo::sDemo;

TEST_F(TarnprobeDemo, JsonReportHoldsTheStandardKeysByTheirFrameworkNames) {
    const Json report = ProbeOne({"--language", "en", sDemo});
    EXPECT_THAT(Names(report),
                ElementsAre("file", "accepted", "keys", "movie", "tracks", "default_tracks", "log"));
    EXPECT_EQ(report["file"], sDemo);
    EXPECT_EQ(report["accepted"], true);
    // Comparing ordered objects compares the order of the names too, so this fixes how the keys
    // are listed. A key the library answers with null stays in the report as null.
    EXPECT_EQ(report["keys"], Json::parse(R"({
        "date": "20130603T160000.000Z", "title": "The Tarn Demo", "duration": "150000",
        "num_tracks": "4", "mimetype": "video/vnd.brevan.qvf", "has_audio": "yes",
        "has_video": "yes", "video_width": "1440", "video_height": "1080", "protected": null})"));
}

TEST_F(TarnprobeDemo, JsonReportHoldsTheMovieOfTheDemoManifest) {
    const Json movie = ProbeOne({"--language", "en", sDemo})["movie"];
    EXPECT_THAT(Names(movie), ElementsAre("duration", "timescale", "creation_time", "profile",
                                          "metadata", "user_defined_types", "chapters", "icons",
                                          "wallpapers"));
    // 90000 units at 600 a second are 150 seconds, which the duration key gives as 150000
    // milliseconds.
    EXPECT_EQ(movie["duration"], 90000);
    EXPECT_EQ(movie["timescale"], 600);
    // Seconds since the start of 1904, as MP4 counts them. Less the 2082844800 seconds up to 1970
    // this is 1370275200, which is 16:00 on 3 June 2013, the time in the date key.
    EXPECT_EQ(movie["creation_time"], 3453120000u);

    const Json& profile = movie["profile"];
    EXPECT_EQ(profile["fprf"], 1);
    ASSERT_EQ(profile["aprfs"].size(), 2u);
    EXPECT_EQ(profile["aprfs"][1]["values"], Json::parse("[1, 6, 48000, 384000, 0, 0, 0, 0]"));
    ASSERT_EQ(profile["vprfs"].size(), 1u);
    EXPECT_EQ(profile["vprfs"][0], Json::parse(R"({"id": 1, "width": 1440, "height": 1080,
        "pixel_aspect_ratio": "4:3", "values": [1, 0, 0, 0, 0, 0, 0]})"));

    const Json& metadata = movie["metadata"];
    // The list holds the titles in all three languages even though the run asks for English. The
    // language decides only which one the title key gives.
    EXPECT_THAT(TextsOfType(metadata, 1), ElementsAre("The Tarn Demo", "La démo Tarn", "ターンのデモ"));
    EXPECT_THAT(TextsOfType(metadata, 1000), ElementsAre("Rated for everyone"));
    // The French title is the second record, so this index depends on the order of the records in
    // the demo manifest.
    const Json title = metadata[1];
    EXPECT_EQ(title["type"], 1);
    EXPECT_EQ(title["item"], 1);
    EXPECT_EQ(title["language"], "fra");
    EXPECT_EQ(title["encoding"], 1);
    // The checks in the loop run only for a record of type 3. Without the flag, a report that lost
    // the record would pass with nothing checked.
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
    EXPECT_EQ(movie["chapters"],
              Json::parse(R"({"sets": [{"value1": 1, "value2": 0, "points": [0, 18000, 54000]}]})"));

    ASSERT_EQ(movie["icons"].size(), 2u);
    const Json& english = movie["icons"][0];
    EXPECT_EQ(english["item"], 0);
    EXPECT_EQ(english["language"], "eng");
    EXPECT_EQ(english["selection_flag"], 0);
    ASSERT_EQ(english["artworks"].size(), 3u);
    EXPECT_EQ(english["artworks"][2]["format"], "png");
    EXPECT_EQ(english["artworks"][2]["width"], 320);
    EXPECT_EQ(english["artworks"][2]["height"], 240);
    // The encoded size depends on how well the PNG compresses, so only its presence is checked.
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
    // The fields are gathered into columns so that one failed check shows the whole list of tracks
    // and not a single value.
    for (const Json& t : tracks) {
        fileIndexes.push_back(t["file_index"]);
        ids.push_back(t["track_id"]);
        types.push_back(t["type"]);
    }
    EXPECT_THAT(fileIndexes, ElementsAre(1, 3, 4, 5));
    EXPECT_THAT(ids, ElementsAre(1, 3, 4, 5));
    EXPECT_THAT(types, ElementsAre("video", "audio", "audio", "graphics"));
    // `index` counts the tracks that are shown and `file_index` those in the file: with file track
    // 2 hidden, the 5.1 track is second in the list but third in the file.
    EXPECT_EQ(tracks[1]["index"], 2);
    EXPECT_EQ(tracks[1]["language"], "eng");
    EXPECT_EQ(tracks[1]["channels"], 6);
    EXPECT_EQ(tracks[2]["channels"], 2);
    EXPECT_EQ(tracks[2]["language"], "fra");
    // The field is left out for a video track, not given as 0 or null.
    EXPECT_FALSE(tracks[0].contains("channels"));
    EXPECT_THAT(TextsOfType(tracks[1]["metadata"], 1), ElementsAre("English 5.1"));
    EXPECT_THAT(TextsOfType(tracks[2]["metadata"], 1), ElementsAre("Français stéréo"));
    // The defaults are track IDs, not places in the shown list, where these two tracks have index
    // 2 and 4.
    EXPECT_EQ(report["default_tracks"], Json::parse(R"({"audio": 3, "graphics": 5})"));
}

TEST_F(TarnprobeDemo, AllTracksShowsTheTracksTheFilterHides) {
    const Json report = ProbeOne({"--all-tracks", "--language", "en", sDemo});
    // The option reaches the library's answers as well as the listing: the track count key rises
    // from 4 to 5.
    EXPECT_EQ(report["keys"]["num_tracks"], "5");
    const Json& tracks = report["tracks"];
    ASSERT_EQ(tracks.size(), 5u);
    // With nothing hidden the two numberings agree.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tracks[i]["index"], i + 1);
        EXPECT_EQ(tracks[i]["file_index"], i + 1);
    }
    EXPECT_EQ(tracks[1]["track_id"], 2);
    EXPECT_EQ(tracks[1]["channels"], 2);
    EXPECT_THAT(TextsOfType(tracks[1]["metadata"], 1), ElementsAre("English stereo"));
}

TEST_F(TarnprobeDemo, KeyPrintsOnlyTheTextOfOneKey) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // A key with a null value prints an empty line and is a success. Printing nothing at all is
    // kept for a usage error.
    const Case cases[] = {
        {{"--key", "7", "--language", "en"}, "The Tarn Demo\n"},
        {{"--key", "9"}, "150000\n"},
        {{"--key", "10"}, "4\n"},
        {{"--key", "10", "--all-tracks"}, "5\n"},
        {{"--key", "22"}, "\n"},  // null: not protected
        {{"--key", "seven"}, ""},  // not a number: a usage error
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(sDemo);
        const ToolRun run = RunTool("tarnprobe", args);
        const std::string label = ::testing::PrintToString(c.args);
        EXPECT_EQ(run.out, c.out) << label;
        // The expected text also gives the expected status: an empty `out` marks the usage error,
        // status 2, and the others exit 0, the one with a lone line break included.
        EXPECT_EQ(run.status, c.out.empty() ? 2 : 0) << label << run.err;
    }
}

TEST_F(TarnprobeDemo, DeviceLanguageComesFromTheOptionOrTheShell) {
    struct Case {
        std::vector<std::string> args;
        ToolEnvironment environment;
        std::string title;
    };
    // The rows fix the order of precedence: --language beats the environment, LC_ALL beats
    // LC_MESSAGES, and LC_MESSAGES beats LANG. They also fix that two and three letter codes both
    // work, and that a country, encoding or @ suffix is dropped: fr_FR@euro selects French.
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

TEST_F(TarnprobeDemo, CAndPosixLocalesGiveTheLibraryNoLanguage) {
    for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
        // LC_ALL is set over a French LANG, so a tool that passed over "C" and went on to LANG
        // would give the French title.
        const Json report = ProbeOne({sDemo}, {{"LANG", "fr_FR.UTF-8"}, {"LC_ALL", locale}});
        // Which title comes out with no language is left open. It must only not be the French one.
        EXPECT_NE(report["keys"]["title"], "La démo Tarn") << locale;
        bool warned = false;
        // The flag gathers over the whole log, so the warning may stand at any place in it.
        for (const Json& line : report["log"]) warned |= line["text"] == "Failed to get mISO3Lang!";
        EXPECT_TRUE(warned) << locale << ": " << report["log"].dump();
    }
}

TEST_F(TarnprobeDemo, VerboseAddsTheDebugLines) {
    auto lowestPriority = [](const Json& report) {
        // 99 lies above the priorities in use, so a report with an empty log passes the first
        // check below. The second asks for exactly 3 and so needs at least one debug line.
        int lowest = 99;
        for (const Json& line : report["log"]) {
            EXPECT_THAT(Names(line), ElementsAre("priority", "tag", "text"));
            lowest = std::min(lowest, line["priority"].get<int>());
        }
        return lowest;
    };
    // These are Android's log priorities: 3 is debug and 5 is a warning, so a plain run leaves out
    // debug and info.
    EXPECT_GE(lowestPriority(ProbeOne({"--language", "en", sDemo})), 5);
    EXPECT_EQ(lowestPriority(ProbeOne({"-v", "--language", "en", sDemo})), 3);
}

TEST_F(TarnprobeDemo, WindowReadsAFileEmbeddedInALargerOne) {
    const std::vector<uint8_t> demo = ReadBytes(sDemo);
    // The demo sits after 4096 other bytes and is followed by 1000 more, so both the start and the
    // length of the window matter.
    const TempFile larger(demo, 4096, 1000);
    const std::string& path = larger.path();
    const std::string length = std::to_string(demo.size());

    Json direct = ProbeOne({"--language", "en", sDemo});
    Json windowed = ProbeOne({"--language", "en", "--offset", "4096", "--length", length, path});
    ASSERT_EQ(windowed["accepted"], true) << windowed.dump(1);
    // The path is the one field that has to differ. What is left is compared whole, log lines
    // included, so no offset of the larger file may leak into the report.
    direct.erase("file");
    windowed.erase("file");
    EXPECT_EQ(windowed, direct);

    EXPECT_EQ(ProbeOne({"--offset", "4096", path})["accepted"], true) << "to the end of the file";
    // Without a window the walk starts in the padding before the demo. One byte too early, as in
    // the next check, is enough to misread the first atom header.
    EXPECT_EQ(ProbeOne({path})["accepted"], false);
    EXPECT_EQ(ProbeOne({"--offset", "4095", "--length", length, path})["accepted"], false);
}

TEST_F(TarnprobeDemo, ReadsTheDemoPast4GiBInASparseFileByPathAndByWindow) {
    // The same bytes are reached in two ways, through the whole file and through a window onto the
    // demo, and both must give the small file's report. An offset cut to 32 bits would read the
    // wrong place.
    const test::LargeSparseFile large(ReadBytes(sDemo));
    Json direct = ProbeOne({"--language", "en", sDemo});
    Json byPath = ProbeOne({"--language", "en", large.path()});
    Json byWindow = ProbeOne({"--language", "en", "--offset", std::to_string(large.windowOffset()),
                              "--length", std::to_string(large.windowLength()), large.path()});
    ASSERT_EQ(byPath["accepted"], true) << byPath.dump(1);
    ASSERT_EQ(byWindow["accepted"], true) << byWindow.dump(1);
    // The three paths cannot all agree, so they are dropped before the reports are compared.
    for (Json* report : {&direct, &byPath, &byWindow}) report->erase("file");
    EXPECT_EQ(byPath, direct);
    EXPECT_EQ(byWindow, direct);
}

TEST_F(TarnprobeDemo, IconIsTheLibrarysFrameAsAPng) {
    const std::string png = sDir->File("icon.png");
    const ToolRun run = RunTool("tarnprobe", {"--language", "en", "--icon", png, sDemo});
    ASSERT_EQ(run.status, 0) << run.err;
    const RgbImage written = DecodePng(ReadBytes(png));

    // The library now runs inside the test, so the language the tool got as an option is set as
    // the device property. It has to be in place before the file is opened, so that both sides
    // choose the same icon.
    ScopedProperty language("persist.sys.language", "en");
    std::unique_ptr<TarnMetadataRetrieverInterface> retriever(
        TarnMetadataRetrieverInterface::create());
    ASSERT_EQ(retriever->setDataSource(sDemo.c_str()), 1);
    // The caller owns the frame the library returns.
    std::unique_ptr<android::VideoFrame> frame(retriever->getTarnIconImage());
    ASSERT_NE(frame, nullptr);
    const RgbImage expected = ExpandFrame(*frame);

    EXPECT_EQ(written.width, 160u);
    EXPECT_EQ(written.height, 120u);
    EXPECT_EQ(written.width, expected.width);
    EXPECT_EQ(written.height, expected.height);
    // Compared as a plain condition: EXPECT_EQ would try to print 57600 bytes from each side on a
    // mismatch.
    EXPECT_TRUE(written.rgb == expected.rgb) << "the PNG's pixels differ from the frame's";
    // A gradient: a comparison of a blank image with a blank image would prove nothing.
    std::set<std::vector<uint8_t>> colours;
    // Each step takes one pixel's three bytes, so the set holds distinct colours and not distinct
    // byte values.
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
    // These three carry the state from line to line: the indent of the latest heading, the colon
    // column of its section, with npos while no row has been seen, and the rows found under a
    // nested heading.
    size_t headingIndent = 0;
    size_t column = std::string::npos;
    int nestedRows = 0;
    for (const std::string& line : lines) {
        // A line without " : " counts as a heading and starts a new section. Only the first " : "
        // of a row matters, so a value may contain another.
        const size_t colon = line.find(" : ");
        if (colon == std::string::npos) {
            headingIndent = indentOf(line);
            column = std::string::npos;
            continue;
        }
        EXPECT_EQ(indentOf(line), headingIndent + 2) << line;
        // The first row of a section fixes the column for the rest. Sections may differ from one
        // another.
        if (column == std::string::npos) column = colon;
        EXPECT_EQ(colon, column) << line;
        // A heading indented by 2 is itself inside a section, so its rows stand at 4. The count
        // shows that such rows exist, since the checks above would also pass on a flat report.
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
    // Status 1 means that a file was unreadable or refused, and 2 that the command line was wrong.
    // The icon row with two files names the same path twice: the paths are counted, not the
    // different files.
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
        // An empty expectation is checked for equality, because every string contains the empty
        // one and HasSubstr would pass whatever was printed.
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
    // The accepted file stands between ones that fail, so a tool that stopped at the first failure
    // would show it. A directory given without -r still takes its place among the reports.
    const ToolRun run = RunTool("tarnprobe", {"-f", "json", missing, sDemo, junk, sDir->path()});
    EXPECT_EQ(run.status, 1);
    const Json reports = ParseReports(run);
    // One report for each argument, in the order given, so a reader can match the two by position.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0]["file"], missing);
    EXPECT_EQ(reports[0]["accepted"], false);
    EXPECT_EQ(reports[1]["accepted"], true);
    EXPECT_EQ(reports[1]["keys"]["num_tracks"], "4");
    EXPECT_EQ(reports[2]["accepted"], false);
    // A file that was read but refused carries the parse result, with its number, its name and a
    // description in words.
    EXPECT_EQ(reports[2]["result"], Json::parse(R"({"code": 95, "name": "missing-atom",
        "description": "the file has no movie atom or no profile atom"})"));
    EXPECT_EQ(reports[3]["accepted"], false);

    // One line for each file that was not accepted, naming it.
    std::istringstream err(run.err);
    std::vector<std::string> lines;
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    // Three lines for four files: the accepted one adds nothing to standard error, and the others
    // keep the input order.
    ASSERT_EQ(lines.size(), 3u) << run.err;
    EXPECT_THAT(lines[0], HasSubstr(missing));
    EXPECT_THAT(lines[1], HasSubstr(junk));
    EXPECT_THAT(lines[2], HasSubstr(sDir->path()));
}

TEST(Tarnprobe, VersionAndHelpExitZero) {
    const ToolRun version = RunTool("tarnprobe", {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out, ::testing::StartsWith("tarnprobe "));
    const ToolRun help = RunTool("tarnprobe", {"--help"});
    EXPECT_EQ(help.status, 0);
    // Each name is looked for as plain text in the help, so renaming or removing an option fails
    // here.
    for (const char* option : {"--format", "--key", "--language", "--all-tracks", "--offset",
                               "--length", "--icon", "--extract-artworks", "--recursive",
                               "--jobs", "--verbose"}) {
        EXPECT_THAT(help.out, HasSubstr(option));
    }
}

// ---------------------------------------------------------------------------------------------
// Many files in parallel

TEST(Tarnprobe, ParallelJobsGiveTheOutputOfOneJobInInputOrder) {
    ScratchDir dir;
    for (int i = 0; i < 200; ++i) {
        char name[32];
        // The number is padded to three digits so that the order of the names is the order of the
        // numbers. The files alternate between two directories, so a recursive run has to sort
        // across them.
        std::snprintf(name, sizeof(name), "%s/file-%03d.tarn", i % 2 ? "odd" : "even", i);
        // One file in ten, 20 of the 200, holds only junk: 7, 17, 27 and so on up to 197 bytes.
        // That leaves the 180 accepted files counted at the end.
        if (i % 10 == 7) {
            dir.Write(name, std::string(static_cast<size_t>(i), 'j'));  // refused
            continue;
        }
        TarnFileSpec plan;
        plan.movie.timescale = 1000;
        // The duration and the title both carry the file's number, so a report printed in another
        // file's place can be told.
        plan.movie.duration = 1000u + static_cast<unsigned>(i);
        // Adds i % 4 - 1 tracks with IDs from 2 up: none when the remainder is 0 or 1, one for 2
        // and two for 3. The files thus differ in how much there is to report.
        for (int t = 1; t < i % 4; ++t) plan.movie.tracks.push_back(AudioTrack(t + 1u, "fra"));
        UserMetadata usmt;
        usmt.records = std::vector<MetadataRecord>{
            TextRecord(1, "eng", "Title " + std::to_string(i))};
        plan.movie.usmt = usmt;
        dir.Write(name, TarnFileBytes(plan).Data());
    }

    const ToolRun one = RunTool("tarnprobe", {"-f", "jsonl", "-r", "-j", "1", dir.path()});
    const ToolRun eight = RunTool("tarnprobe", {"-f", "jsonl", "-r", "-j", "8", dir.path()});
    // Status 1 because of the junk files; eight jobs must come to the same result.
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(eight.status, one.status);
    // The whole output is compared byte for byte. Workers finish in no fixed order, so the tool
    // has to put the reports back into input order before it prints them.
    EXPECT_TRUE(eight.out == one.out) << "-j 8 printed other reports than -j 1";
    EXPECT_EQ(eight.err, one.err);

    std::istringstream in(one.out);
    std::vector<std::string> files;
    int accepted = 0;
    for (std::string line; std::getline(in, line);) {
        // In the jsonl format each line is a complete report, so the lines parse one by one. A bad
        // line throws here and fails the test.
        const Json report = Json::parse(line);
        const std::string file = report["file"];
        files.push_back(file);
        if (report["accepted"] != true) continue;
        ++accepted;
        // The path ends in three digits and ".tarn", so the number starts 8 characters from the
        // end: "file-042.tarn" gives "042", read as 42.
        const int number = std::stoi(file.substr(file.size() - 8, 3));
        EXPECT_EQ(report["keys"]["title"], "Title " + std::to_string(number)) << file;
        EXPECT_EQ(report["movie"]["duration"], 1000 + number) << file;
    }
    ASSERT_EQ(files.size(), 200u);
    EXPECT_EQ(accepted, 180);
    // The full paths are in order, so the even directory comes before the odd one, with file 000
    // first and 199 last.
    EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));
    EXPECT_THAT(files.front(), HasSubstr("/even/file-000.tarn"));
    EXPECT_THAT(files.back(), HasSubstr("/odd/file-199.tarn"));
}

// ---------------------------------------------------------------------------------------------
// tarnmake

class Tarnmake : public ::testing::Test {
protected:
    // Writes the manifest, runs tarnmake on it, and gives the run.
    ToolRun Make(const std::string& manifest) {
        // Each test has its own directory, and the manifest lies at its top. Art the manifest
        // names by a relative path is written below that same directory.
        mManifest = mDir.Write("manifest.json", manifest);
        mOutput = mDir.File("out.tarn");
        // --force lets one test call Make repeatedly: the output has the same name each time and a
        // later run replaces it.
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
    // The messages give the full path to the field with list positions from 0, so the second track
    // is tracks[1]. 4294967296 is the first value that 32 bits cannot hold.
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
        // The message must begin with the manifest's own path, so a person running many manifests
        // can tell which one failed.
        EXPECT_THAT(run.err, HasSubstr(mManifest + ": " + c.message)) << c.manifest;
        // A failed run must leave no output behind. The path is the same for all the cases, so a
        // file left by one would also fail those after it.
        EXPECT_FALSE(std::filesystem::exists(mOutput)) << c.manifest;
    }
}

TEST_F(Tarnmake, UsageErrorsExitTwo) {
    const std::string manifest = mDir.Write("m.json", std::string(R"({"tracks": [{}]})"));
    // In order: no arguments, a manifest without an output, the demo without an output, the demo
    // together with a manifest, and an unknown option.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {manifest}, {"--demo"}, {"--demo", manifest, "-o", mDir.File("a.tarn")},
             {"--bogus", manifest, "-o", mDir.File("b.tarn")}}) {
        const ToolRun run = RunTool("tarnmake", args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(run.err, "");
    }
    // The command line is right here and only the file is absent, so the status is 1, not 2.
    const ToolRun missing = RunTool("tarnmake", {mDir.File("none.json"), "-o", mDir.File("c")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr("none.json"));
}

TEST_F(Tarnmake, TheBuiltInDemoIsTheExampleManifest) {
    const ToolRun printed = RunTool("tarnmake", {"--print-demo-manifest"});
    EXPECT_EQ(printed.status, 0);
    std::ifstream in(std::string(TARN_SOURCE_DIR) + "/examples/demo.json");
    const std::string example{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The two texts must match exactly, line breaks included. A change to the built-in demo needs
    // the same change in examples/demo.json, and the other way round.
    EXPECT_EQ(printed.out, example);

    // The example, made from the file, gives the same bytes as --demo.
    const std::string fromFile = mDir.File("from-file.tarn");
    const std::string fromDemo = mDir.File("demo.tarn");
    ASSERT_EQ(RunTool("tarnmake", {std::string(TARN_SOURCE_DIR) + "/examples/demo.json", "-o",
                                   fromFile}).status, 0);
    ASSERT_EQ(RunTool("tarnmake", {"--demo", "-o", fromDemo}).status, 0);
    // This also needs the output to depend on the manifest alone: a time of writing or a random
    // value in the file would make the two runs differ.
    EXPECT_TRUE(ReadBytes(fromFile) == ReadBytes(fromDemo));
}

TEST_F(Tarnmake, WritesWhatTheManifestSaysAndTarnprobeReportsIt) {
    const std::vector<uint8_t> icon = GradientPng(160, 120);
    // These bytes begin like a JPEG but hold no image header, so the report can name the format
    // while it has no width to give.
    const std::vector<uint8_t> wallpaper{0xFF, 0xD8, 0xFF, 0xE0, 'n', 'o', 't', ' ', 'j', 'p', 'g'};
    mDir.Write("art/icon.png", icon);
    mDir.Write("art/wallpaper.jpg", wallpaper);
    // The track IDs are 7, 9, 11 and 12, so an ID cannot be mistaken for a position. The last
    // track is the only one without a property_kind, which the checks at the end rely on.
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

    const Json report =
        ProbeOne({"--language", "de", "--extract-artworks", mDir.File("extracted"), mOutput});
    ASSERT_EQ(report["accepted"], true) << report.dump(1);
    EXPECT_EQ(report["keys"]["title"], "Der Titel");
    EXPECT_EQ(report["keys"]["protected"], "1");
    // A creation time of 3600 is one hour after the start of 1904, the zero of MP4 times.
    EXPECT_EQ(report["keys"]["date"], "19040101T010000.000Z");
    EXPECT_EQ(report["keys"]["duration"], "2500");
    // The same file answers in Spanish when asked to, so the German title above was chosen by
    // language and not for being first.
    EXPECT_EQ(ProbeOne({"--language", "es", mOutput})["keys"]["title"], "El título");

    const Json& movie = report["movie"];
    EXPECT_EQ(movie["creation_time"], 3600);
    EXPECT_THAT(TextsOfType(movie["metadata"], 1), ElementsAre("Der Titel", "El título"));
    EXPECT_THAT(TextsOfType(movie["metadata"], 1001), ElementsAre("Notiz"));
    bool sawRaw = false;
    // The manifest wrote CAFE, and the report gives hex in lower case.
    for (const Json& r : movie["metadata"]) sawRaw |= r["type"] == 3 && r["hex"] == "cafe";
    EXPECT_TRUE(sawRaw) << movie["metadata"].dump();
    EXPECT_EQ(movie["user_defined_types"],
              Json::parse(R"([{"type": 1001, "language": "deu", "description": "Notiz"}])"));

    ASSERT_EQ(movie["icons"].size(), 1u);
    const Json& iconArt = movie["icons"][0]["artworks"][0];
    // The stored image has the size of the file on disk: it is embedded as it is, not encoded
    // again.
    EXPECT_EQ(iconArt["size"], icon.size());
    EXPECT_EQ(iconArt["format"], "png");
    EXPECT_EQ(iconArt["width"], 160);
    EXPECT_EQ(iconArt["height"], 120);
    ASSERT_EQ(movie["wallpapers"].size(), 1u);
    EXPECT_EQ(movie["wallpapers"][0]["language"], "spa");
    EXPECT_EQ(movie["wallpapers"][0]["selection_flag"], 2);
    const Json& wallArt = movie["wallpapers"][0]["artworks"][0];
    EXPECT_EQ(wallArt["format"], "jpeg");
    // With no size found in the image the field is left out, not given as 0.
    EXPECT_FALSE(wallArt.contains("width"));
    // --extract-artworks gives back the very bytes the manifest named.
    EXPECT_TRUE(ReadBytes(iconArt["written_to"]) == icon);
    EXPECT_TRUE(ReadBytes(wallArt["written_to"]) == wallpaper);

    const Json& tracks = report["tracks"];
    // All four are shown without --all-tracks: each audio track has its own language, so none
    // gives way to another.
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
    // The handler and the channel count still come through, while the track ID is null even though
    // the manifest gave 12.
    EXPECT_EQ(tracks[3]["handler"], "soun");
    EXPECT_EQ(tracks[3]["track_id"], nullptr);
    EXPECT_EQ(tracks[3]["channels"], 1);
}

TEST_F(Tarnmake, FragmentInformationGivesTheMovieDuration) {
    struct Case {
        const char* fragments;
        int64_t duration;
        uint32_t timescale;
    };
    // A fragment duration replaces the movie's own 1000 and keeps its timescale. With tfra times,
    // 96000 is taken together with the timescale 48000, which makes 2 seconds, while a lone time
    // of 480 leaves the movie's 1000 at 1000.
    const Case cases[] = {
        {"", 1000, 1000},
        {R"(, "fragments": {"mehd": {"fragment_duration": 5000}})", 5000, 1000},
        // Version 1 holds 64 bits; the library's duration saturates at 32.
        {R"(, "fragments": {"mehd": {"version": 1, "fragment_duration": 6000000000}})",
         4294967295, 1000},
        {R"(, "fragments": {"tfra": [{"track_id": 1, "times": [0, 96000]}]})", 96000, 48000},
        {R"(, "fragments": {"tfra": [{"track_id": 1, "version": 0, "times": [480]}]})", 1000,
         1000},
    };
    for (const Case& c : cases) {
        // The fragment text starts with its own comma, so it joins the object just before the
        // closing brace, and an empty text leaves valid JSON.
        const ToolRun made =
            Make(std::string(R"({"timescale": 1000, "duration": 1000, "tracks": [{"track_id": 1}])") +
                 c.fragments + "}");
        ASSERT_EQ(made.status, 0) << made.err;
        const Json movie = ProbeOne({mOutput})["movie"];
        // The number and its timescale are checked as a pair, since 96000 means 2 seconds at 48000
        // but 96 seconds at 1000.
        EXPECT_EQ(movie["duration"], c.duration) << c.fragments;
        EXPECT_EQ(movie["timescale"], c.timescale) << c.fragments;
    }
}

}  // namespace
}  // namespace TARN::test
