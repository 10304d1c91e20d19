// Which combinations of tarnmake's options make a run: a manifest or --demo, an output or
// --in-place, and --media under the options that edit it. A refused combination prints the
// usage, exits 2 and writes nothing; an accepted one writes its file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/tools/support/ToolRunner.h"

namespace TARN::test {
namespace {

const char kUsage[] =
    "tarnmake: usage: tarnmake MANIFEST.json -o OUT.tarn\n"
    "       tarnmake MANIFEST.json --media IN.mp4 [--faststart] -o OUT.tarn\n"
    "       tarnmake MANIFEST.json --media FILE --in-place\n"
    "       tarnmake --demo -o OUT.tarn\n";

// The words of a case name files in the scratch directory: ALONE (a manifest of its own
// tracks), OVER (a manifest over media), MEDIA (a movie) and OUT (not there before the run).
class TarnmakeUsage : public ::testing::Test {
  protected:
    void SetUp() override {
        mAlone = mDir.Write("alone.json", std::string(R"({"tracks": [{"handler": "soun"}]})"));
        mOver = mDir.Write("over.json", std::string(R"({"title": "Over the media"})"));
        mMedia = mDir.File("media.mp4");
        mOut = mDir.File("out.tarn");
        const ToolRun media = RunTool("tarnmake", {"--demo", "-o", mMedia});
        ASSERT_EQ(media.status, 0) << media.err;
    }

    std::vector<std::string> Words(const std::vector<std::string>& words) const {
        std::vector<std::string> args;
        for (const std::string& word : words) {
            args.push_back(word == "ALONE"   ? mAlone
                           : word == "OVER"  ? mOver
                           : word == "MEDIA" ? mMedia
                           : word == "OUT"   ? mOut
                                             : word);
        }
        return args;
    }

    ScratchDir mDir;
    std::string mAlone;
    std::string mOver;
    std::string mMedia;
    std::string mOut;
};

TEST_F(TarnmakeUsage, RefusesACombinationThatMakesNoRunAndWritesNothing) {
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"ALONE"},                                                // no output
        {"--demo"},                                               // no output
        {"-o", "OUT"},                                            // no manifest
        {"ALONE", "--demo", "-o", "OUT"},                         // a manifest and the demo
        {"OVER", "--media", "MEDIA"},                             // media, no output
        {"OVER", "--media", "MEDIA", "--in-place", "-o", "OUT"},  // two outputs
        {"ALONE", "--in-place"},                                  // nothing to edit
        {"ALONE", "--faststart", "-o", "OUT"},                    // nothing to move the moov of
        {"--demo", "--faststart", "-o", "OUT"},
    };
    const std::vector<uint8_t> media = ReadBytes(mMedia);
    for (const std::vector<std::string>& words : refused) {
        const std::vector<std::string> args = Words(words);
        const ToolRun run = RunTool("tarnmake", args);
        const std::string line = ::testing::PrintToString(args);
        EXPECT_EQ(run.status, 2) << line;
        EXPECT_EQ(run.err, kUsage) << line;
        EXPECT_EQ(run.out, "") << line;
        EXPECT_NE(access(mOut.c_str(), F_OK), 0) << line << ": wrote " << mOut;
        EXPECT_EQ(ReadBytes(mMedia), media) << line << ": edited the media";
    }
}

TEST_F(TarnmakeUsage, AcceptsEachUsageAndWritesItsFile) {
    const std::vector<std::vector<std::string>> accepted = {
        {"ALONE", "-o", "OUT"},
        {"--demo", "-o", "OUT"},
        {"OVER", "--media", "MEDIA", "-o", "OUT"},
        {"OVER", "--media", "MEDIA", "--faststart", "-o", "OUT"},
        {"-o", "OUT", "--media", "MEDIA", "OVER"},  // options in any order
    };
    for (const std::vector<std::string>& words : accepted) {
        const std::vector<std::string> args = Words(words);
        const ToolRun run = RunTool("tarnmake", args);
        const std::string line = ::testing::PrintToString(args);
        EXPECT_EQ(run.status, 0) << line << "\n" << run.err;
        EXPECT_EQ(access(mOut.c_str(), F_OK), 0) << line << ": no " << mOut;
        unlink(mOut.c_str());
    }
}

TEST_F(TarnmakeUsage, EditsTheMediaInPlaceWithoutAnOutput) {
    const std::vector<uint8_t> before = ReadBytes(mMedia);
    const ToolRun run = RunTool("tarnmake", Words({"OVER", "--media", "MEDIA", "--in-place"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(ReadBytes(mMedia), before);
}

TEST_F(TarnmakeUsage, PrintsTheDemoManifestWhateverElseTheCommandLineSays) {
    // --print-demo-manifest answers before the usage is checked.
    const ToolRun run = RunTool("tarnmake", Words({"--print-demo-manifest", "--faststart"}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, ::testing::StartsWith("{"));
    EXPECT_THAT(run.out, ::testing::HasSubstr("\"tracks\""));
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace TARN::test
