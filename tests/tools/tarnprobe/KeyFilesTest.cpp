// tarnprobe --key with --icon or --extract-artworks: the report holds only the keys, and the
// files asked for are written as without --key, or their failure is told.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/tools/support/DemoFileSuite.h"
#include "tests/tools/support/ToolRunner.h"

namespace TARN::test {
namespace {

// Every regular file under `dir` by its path below it, with its bytes.
std::map<std::string, std::vector<uint8_t>> FilesUnder(const std::string& dir) {
    std::map<std::string, std::vector<uint8_t>> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, error)) {
        if (!entry.is_regular_file()) continue;
        files[std::filesystem::relative(entry.path(), dir).string()] =
            ReadBytes(entry.path().string());
    }
    return files;
}

class TarnprobeKeyFiles : public DemoFileSuite {};

TEST_F(TarnprobeKeyFiles, TheFilesAskedForAreWrittenAsWithoutKey) {
    struct Case {
        const char* name;
        const char* option;  // the option that writes, taking the output as its argument
        const char* output;  // a file or a directory under the scratch directory
    };
    const Case cases[] = {
        {"icon", "--icon", "icon.png"},
        {"artworks", "--extract-artworks", "art"},
    };
    const std::vector<std::string> keys = {"--key", "title", "--key", "duration"};
    for (const Case& c : cases) {
        ScratchDir work;
        const std::string whole = work.File(std::string("whole-") + c.output);
        const ToolRun reference = RunTool("tarnprobe", {c.option, whole, sDemo});
        ASSERT_EQ(reference.status, 0) << reference.err;
        for (const char* format : {"text", "json", "manifest"}) {
            SCOPED_TRACE(std::string(c.name) + " in " + format);
            std::vector<std::string> args = {"-f", format};
            args.insert(args.end(), keys.begin(), keys.end());
            std::vector<std::string> alone = args;
            alone.push_back(sDemo);
            const ToolRun keysAlone = RunTool("tarnprobe", alone);
            ASSERT_EQ(keysAlone.status, 0) << keysAlone.err;
            const std::string keyed = work.File(std::string(format) + "-" + c.output);
            args.insert(args.end(), {c.option, keyed, sDemo});
            const ToolRun run = RunTool("tarnprobe", args);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, keysAlone.out);  // the keys, and nothing of the files written
            if (std::filesystem::is_directory(whole)) {
                const auto expected = FilesUnder(whole);
                EXPECT_FALSE(expected.empty());
                EXPECT_EQ(FilesUnder(keyed), expected);
            } else {
                const std::vector<uint8_t> expected = ReadBytes(whole);
                EXPECT_FALSE(expected.empty());
                EXPECT_EQ(ReadBytes(keyed), expected);
            }
        }
    }
}

TEST_F(TarnprobeKeyFiles, AFileThatCannotBeWrittenFailsTheRun) {
    ScratchDir work;
    const std::string notADirectory = work.Write("plain", std::string("x"));
    for (const char* format : {"text", "json"}) {
        SCOPED_TRACE(format);
        const ToolRun run = RunTool("tarnprobe", {"-f", format, "--key", "title", "--icon",
                                                  notADirectory + "/icon.png", sDemo});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace TARN::test
