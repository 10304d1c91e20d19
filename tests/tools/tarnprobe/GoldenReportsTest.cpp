// tarnprobe's reports of a few files, compared byte for byte with the reports checked in under
// tests/golden/tarnprobe/. A change in what the tool prints shows up here as a diff to review.
// To accept the new output, regenerate the files and commit them:
//
//   TARN_UPDATE_GOLDEN=1 build/default/tests/tarn_tests --gtest_filter='GoldenReports*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CaseNames.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/support/ToolRunner.h"

namespace TARN::test {
namespace {

const std::string kGoldenDir = TARN_SOURCE_DIR "/tests/golden/tarnprobe/";

struct GoldenCase {
    const char* name;               // the golden file: tests/golden/tarnprobe/<name>
    std::vector<std::string> args;  // FILE stands for the probed file's path
    const char* file;               // demo.tarn, refused.bin or window.bin in the scratch directory
};

void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.name; }

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every mention of the scratch directory becomes DIR, so the reports do not depend on where the
// files were written.
std::string WithoutDir(std::string text, const std::string& dir) {
    for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, at + 3)) {
        text.replace(at, dir.size(), "DIR");
    }
    return text;
}

// "line N: 'printed' instead of 'golden'" for the first line that differs.
std::string FirstDifference(const std::string& printed, const std::string& golden) {
    std::istringstream a(printed);
    std::istringstream b(golden);
    std::string left;
    std::string right;
    for (int line = 1;; ++line) {
        const bool moreLeft = static_cast<bool>(std::getline(a, left));
        const bool moreRight = static_cast<bool>(std::getline(b, right));
        if (!moreLeft && !moreRight) return "the line ends differ";
        if (!moreLeft || !moreRight || left != right) {
            return "line " + std::to_string(line) + ": '" + (moreLeft ? left : "(end)") +
                   "' instead of '" + (moreRight ? right : "(end)") + "'";
        }
    }
}

class GoldenReports : public ::testing::TestWithParam<GoldenCase> {
  protected:
    static void SetUpTestSuite() {
        sDir = new ScratchDir();
        const std::string demo = sDir->File("demo.tarn");
        const ToolRun made = RunTool("tarnmake", {"--demo", "-o", demo});
        ASSERT_EQ(made.status, 0) << made.err;
        sDir->Write("refused.bin", std::string("not a Tarn file at all"));
        // The demo inside a larger file, at 4096, with 1000 bytes after it.
        std::vector<uint8_t> window(4096, 0x5A);
        const std::vector<uint8_t> bytes = ReadBytes(demo);
        window.insert(window.end(), bytes.begin(), bytes.end());
        window.insert(window.end(), 1000, 0xA5);
        sDir->Write("window.bin", window);
        sDemoSize = bytes.size();
    }
    static void TearDownTestSuite() {
        delete sDir;
        sDir = nullptr;
    }

    static ScratchDir* sDir;
    static size_t sDemoSize;
};

ScratchDir* GoldenReports::sDir = nullptr;
size_t GoldenReports::sDemoSize = 0;

TEST_P(GoldenReports, MatchTheCheckedInReport) {
    const GoldenCase& c = GetParam();
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        if (arg == "FILE") {
            args.push_back(sDir->File(c.file));
        } else if (arg == "DEMO_SIZE") {
            args.push_back(std::to_string(sDemoSize));
        } else {
            args.push_back(arg);
        }
    }
    const ToolRun run = RunTool("tarnprobe", args);
    const std::string report = WithoutDir(run.out, sDir->path()) + "exit " +
                               std::to_string(run.status) + "\n" +
                               WithoutDir(run.err, sDir->path());
    const std::string path = kGoldenDir + c.name;
    const char* update = std::getenv("TARN_UPDATE_GOLDEN");
    if (update != nullptr && update[0] == '1') {
        std::ofstream(path, std::ios::binary) << report;
        GTEST_SKIP() << "wrote " << path;
    }
    const std::string golden = ReadText(path);
    ASSERT_FALSE(golden.empty()) << path << " is missing: see the top of this file";
    EXPECT_TRUE(report == golden) << "tarnprobe " << ::testing::PrintToString(c.args)
                                  << " no longer prints " << path << ": "
                                  << FirstDifference(report, golden);
}

INSTANTIATE_TEST_SUITE_P(
    Tarnprobe, GoldenReports,
    ::testing::Values(
        GoldenCase{"demo.txt", {"--language", "en", "FILE"}, "demo.tarn"},
        GoldenCase{"demo.json", {"-f", "json", "--language", "en", "FILE"}, "demo.tarn"},
        GoldenCase{"demo-fr.jsonl", {"-f", "jsonl", "--language", "fr", "FILE"}, "demo.tarn"},
        GoldenCase{"refused.txt", {"FILE"}, "refused.bin"},
        GoldenCase{"refused.json", {"-f", "json", "FILE"}, "refused.bin"},
        GoldenCase{"all-tracks.json",
                   {"-f", "json", "--language", "en", "--all-tracks", "FILE"},
                   "demo.tarn"},
        GoldenCase{"window.txt",
                   {"--language", "en", "--offset", "4096", "--length", "DEMO_SIZE", "FILE"},
                   "window.bin"}),
    ByPrintedCase());

}  // namespace
}  // namespace TARN::test
