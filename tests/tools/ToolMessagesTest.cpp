// Both tools' messages: every line begins with the tool's name, and a file that is not what the
// tool takes is named as what it is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/StandardAtomWriter.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/support/ToolRunner.h"

namespace TARN::test {
namespace {

using ::testing::HasSubstr;

// Writes small input files into a scratch directory, then runs each command of a table and checks
// its exit status, a fragment of its standard error and the start of each message line. The table
// expects status 2 for a bad command line, 1 for a file the tool cannot take and 0 for a run that
// only warns. Order matters: the last case writes its demo over plain.mp4, so cases that need the
// plain movie must come before it.
TEST(Tools, MessagesBeginWithTheToolAndSayWhatAFileIs) {
    ScratchDir dir;
    TarnWriter plain;
    plain.Begin("ftyp").Fourcc("isom").U32(0).Fourcc("isom").End();
    WriteMoov(plain, MovieSpec{});
    const std::string mp4 = dir.Write("plain.mp4", plain.Data());
    // The expected message quotes the first eight of these nine bytes, so changing them means
    // changing the message too.
    const std::string webm = dir.Write(
        "clip.webm", std::vector<uint8_t>{0x1a, 0x45, 0xdf, 0xa3, 0x9f, 0x42, 0x86, 0x81, 0x01});
    // The ftyp atom is 8 bytes long, so the next header starts at byte 8: size 0xff, beyond the
    // 16-byte file, and type bytes 1 to 4, which the message must show escaped.
    const std::string garbled =
        dir.Write("garbled.mp4",
                  std::vector<uint8_t>{0, 0, 0, 8, 'f', 't', 'y', 'p', 0, 0, 0, 0xff, 1, 2, 3, 4});
    const std::string manifest = dir.Write("m.json", std::string("{}"));
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"tarnprobe", {"--bogus", mp4}, 2, "tarnprobe: The following argument was not expected"},
        {"tarnprobe", {"-f", "yaml", mp4}, 2, "tarnprobe: --format: yaml not in"},
        {"tarnmake", {"--bogus"}, 2, "tarnmake: The following argument was not expected"},
        {"tarnmake", {manifest}, 2, "tarnmake: usage: "},
        {"tarnprobe",
         {mp4},
         1,
         "tarnprobe: " + mp4 + ": not a Tarn file: it has a movie but no Tarn profile atom (PROF)"},
        {"tarnmake",
         {manifest, "--media", webm, "-o", dir.File("out.mp4")},
         1,
         "tarnmake: " + webm +
             ": not an MP4 or QuickTime file: it begins with the bytes 1a 45 df a3 9f 42 86 81"},
        {"tarnmake",
         {manifest, "--media", garbled, "-o", dir.File("out.mp4")},
         1,
         "atom '\\x01\\x02\\x03\\x04' at byte 8"},
        // -f keeps its old meaning for a release, with a word about it.
        {"tarnmake", {"--demo", "-o", mp4, "-f"}, 0, "tarnmake: -f is deprecated"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(c.tool, c.args);
        EXPECT_EQ(run.status, c.status) << c.message << "\n" << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.message));
        for (size_t at = 0; at < run.err.size(); at = run.err.find('\n', at) + 1) {
            const std::string line = run.err.substr(at, run.err.find('\n', at) - at);
            // The help hint and lines indented by seven spaces continue a message, so they carry
            // no tool name.
            if (line.rfind("Run with --help", 0) == 0 || line.rfind("       ", 0) == 0) continue;
            EXPECT_EQ(line.rfind(std::string(c.tool) + ": ", 0), 0u) << line;
            // With no newline left, find gives npos and npos + 1 wraps to 0, which would restart
            // the loop at the first line.
            if (run.err.find('\n', at) == std::string::npos) break;
        }
    }
}

}  // namespace
}  // namespace TARN::test
