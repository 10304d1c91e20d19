// The tools' man pages and bash completions: every tools/<tool>/<tool>.1.scd is built into a
// compressed page man renders, naming every option the tool's --help lists and every value of
// an option that takes one of a few; every tools/<tool>/<tool>.bash-completion, as the build
// writes it, loads in bash and completes, tarnprobe's formats as its writers' table lists them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/support/ToolRunner.h"
#include "tools/tarnprobe/ReportWriters.h"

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

// The values of each option --help shows with a set of them, as CLI11 prints it:
// "-f,--format TEXT:{text,json}" gives --format: text, json.
std::vector<std::pair<std::string, std::vector<std::string>>> OptionValues(
    const std::string& help) {
    std::vector<std::pair<std::string, std::vector<std::string>>> options;
    const std::regex set("(--[a-z][a-z-]*) [A-Z]+:\\{([^}]*)\\}");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), set);
         it != std::sregex_iterator(); ++it) {
        std::vector<std::string> values;
        std::istringstream list((*it)[2].str());
        for (std::string value; std::getline(list, value, ',');) values.push_back(value);
        options.emplace_back((*it)[1].str(), values);
    }
    return options;
}

// The paragraph of a man page's source that describes `option`: from the line that names it in
// bold to the next empty line.
std::string OptionParagraph(const std::string& scd, const std::string& option) {
    std::istringstream in(scd);
    std::string paragraph;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!inside) {
            inside = line.rfind('*', 0) == 0 && line.find(option + "*") != std::string::npos;
        } else if (line.empty()) {
            break;
        }
        if (inside) paragraph += line + "\n";
    }
    return paragraph;
}

// The formats of tarnprobe's writers, as the table in tools/tarnprobe/ReportWriters.cpp is built.
std::vector<std::string> WriterFormats() {
#define TARN_FORMAT_NAME(name) #name,
    return {TARNPROBE_REPORT_FORMATS(TARN_FORMAT_NAME)};
#undef TARN_FORMAT_NAME
}

// A tool's completion as the build writes it.
std::string Completion(const std::string& tool) { return TARN_COMPLETION_DIR "/" + tool; }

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
        const std::string scd =
            RunProgram("/bin/cat", {TARN_SOURCE_DIR "/tools/" + tool + "/" + tool + ".1.scd"}).out;
        const std::set<std::string> documented = LongOptions(scd);
        const std::string help = RunTool(tool, {"--help"}).out;
        for (const std::string& option : LongOptions(help)) {
            EXPECT_EQ(documented.count(option), 1u) << tool << ".1 does not describe " << option;
        }
        const auto sets = OptionValues(help);
        EXPECT_TRUE(tool != "tarnprobe" || !sets.empty()) << "no values found for --format";
        for (const auto& [option, values] : sets) {
            const std::string paragraph = OptionParagraph(scd, option);
            for (const std::string& value : values) {
                EXPECT_THAT(paragraph, HasSubstr("*" + value + "*"))
                    << tool << ".1 does not describe " << option << " " << value;
            }
        }
    }
}

TEST(ToolDocs, EveryCompletionLoadsAndCompletes) {
    const std::vector<std::string> tools = ToolsWith(".bash-completion");
    EXPECT_THAT(tools, ::testing::Contains("tarnprobe"));
    for (const std::string& tool : tools) {
        const std::string script = Completion(tool);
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
    const std::string script = Completion("tarnprobe");
    auto complete = [&](const std::string& words, int index) {
        return RunProgram("bash", {"-c",
                                   "source \"$0\"; COMP_WORDS=(" + words +
                                       "); COMP_CWORD=" + std::to_string(index) +
                                       "; _tarnprobe; echo \"${COMPREPLY[*]}\"",
                                   script})
            .out;
    };
    std::string formats;
    for (const std::string& format : WriterFormats()) {
        if (!formats.empty()) formats += " ";
        formats += format;
    }
    EXPECT_EQ(complete("tarnprobe -f ''", 2), formats + "\n");
    EXPECT_EQ(complete("tarnprobe --key ti", 2), "title\n");
}

}  // namespace
}  // namespace TARN::test
