// The tools' man pages and bash completions: every tools/<tool>/<tool>.1.scd is built into a
// compressed page man renders, naming every option the tool's --help lists; every
// tools/<tool>/<tool>.bash-completion loads in bash and completes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/support/ToolRunner.h"

namespace TARN::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The tools that have a file ending in `suffix` in their source directory.
std::vector<std::string> ToolsWith(const std::string& suffix) {
    std::vector<std::string> tools;
    for (const auto& dir : fs::directory_iterator(TARN_SOURCE_DIR "/tools")) {
        const std::string tool = dir.path().filename().string();
        if (fs::exists(dir.path() / (tool + suffix))) tools.push_back(tool);
    }
    return tools;
}

std::set<std::string> LongOptions(const std::string& text) {
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it) {
        options.insert(it->str());
    }
    return options;
}

TEST(ToolDocs, EveryManPageRendersAndNamesEveryOption) {
    const std::vector<std::string> tools = ToolsWith(".1.scd");
    EXPECT_THAT(tools, ::testing::Contains("tarnprobe"));
    if (!fs::exists("/usr/bin/man")) GTEST_SKIP() << "man is not installed";
    for (const std::string& tool : tools) {
        const std::string page = std::string(TARN_MAN_DIR) + "/" + tool + ".1.gz";
        ASSERT_TRUE(fs::exists(page)) << page << " was not built";
        const ToolRun man =
            RunProgram("/usr/bin/man", {"-l", page}, {{"MANPAGER", "cat"}, {"MANWIDTH", "100"}});
        EXPECT_EQ(man.status, 0) << man.err;
        EXPECT_EQ(man.err, "") << tool;
        EXPECT_THAT(man.out, HasSubstr("NAME")) << tool;
        EXPECT_THAT(man.out, HasSubstr(tool + " - ")) << tool;
        // man may break a long option at a hyphen: compare against the source.
        const std::set<std::string> documented = LongOptions(
            RunProgram("/bin/cat", {TARN_SOURCE_DIR "/tools/" + tool + "/" + tool + ".1.scd"}).out);
        for (const std::string& option : LongOptions(RunTool(tool, {"--help"}).out)) {
            EXPECT_EQ(documented.count(option), 1u) << tool << ".1 does not describe " << option;
        }
    }
}

TEST(ToolDocs, EveryCompletionLoadsAndCompletes) {
    const std::vector<std::string> tools = ToolsWith(".bash-completion");
    EXPECT_THAT(tools, ::testing::Contains("tarnprobe"));
    for (const std::string& tool : tools) {
        const std::string script =
            TARN_SOURCE_DIR "/tools/" + tool + "/" + tool + ".bash-completion";
        const ToolRun loaded =
            RunProgram("bash", {"-c", "source \"$0\" && complete -p " + tool, script});
        EXPECT_EQ(loaded.status, 0) << tool << ": " << loaded.err;
        EXPECT_EQ(loaded.err, "") << tool;
        EXPECT_THAT(loaded.out, HasSubstr(tool)) << tool;
        // Completing "--" offers the tool's long options.
        const size_t start = loaded.out.find("-F ") + 3;
        const std::string function = loaded.out.substr(start, loaded.out.find(' ', start) - start);
        const ToolRun offered =
            RunProgram("bash", {"-c",
                                "source \"$0\"; COMP_WORDS=(" + tool + " --); COMP_CWORD=1; " +
                                    function + "; printf '%s\\n' \"${COMPREPLY[@]}\"",
                                script});
        EXPECT_EQ(offered.status, 0) << offered.err;
        for (const std::string& option : LongOptions(RunTool(tool, {"--help"}).out)) {
            EXPECT_EQ(LongOptions(offered.out).count(option), 1u)
                << tool << "'s completion does not offer " << option;
        }
    }
}

TEST(ToolDocs, TarnprobeCompletesFormatsAndKeyNames) {
    const std::string script = TARN_SOURCE_DIR "/tools/tarnprobe/tarnprobe.bash-completion";
    auto complete = [&](const std::string& words, int index) {
        return RunProgram("bash", {"-c",
                                   "source \"$0\"; COMP_WORDS=(" + words +
                                       "); COMP_CWORD=" + std::to_string(index) +
                                       "; _tarnprobe; echo \"${COMPREPLY[*]}\"",
                                   script})
            .out;
    };
    EXPECT_EQ(complete("tarnprobe -f ''", 2), "text json jsonl csv manifest\n");
    EXPECT_EQ(complete("tarnprobe --key ti", 2), "title\n");
}

}  // namespace
}  // namespace TARN::test
