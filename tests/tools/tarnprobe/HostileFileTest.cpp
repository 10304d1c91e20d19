// Hostile bytes in a file and its name: every output of tarnprobe stays what it claims to be.
// Text escapes them, and JSON and CSV stay valid, read back by Python's own parsers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/tools/support/HostileFile.h"
#include "tests/tools/support/ProbeReports.h"
#include "tests/tools/support/ToolRunner.h"

namespace TARN::test {
namespace {

using ::testing::HasSubstr;

// Runs tarnprobe on a file whose name and contents hold control characters and bytes that are not
// UTF-8, then checks each output format. SetUp writes a fresh file for each test. Text output is
// compared with its escaped form directly, while JSON and CSV output goes through CheckWith, which
// hands it to Python as a file.
class HostileFile : public ::testing::Test {
  protected:
    void SetUp() override { mPath = WriteHostileFile(mDir); }

    // Runs a program on `text` written to a file; its exit status and output.
    ToolRun CheckWith(const std::string& text, const std::vector<std::string>& program) {
        // The counter gives each checked text its own name, so a later check in the same test does
        // not overwrite an earlier one.
        const std::string file = mDir.Write("checked-" + std::to_string(mChecks++), text);
        // The program's own arguments come first and the file last, so a `-c` script finds it in
        // sys.argv[1]. The list must hold at least the program itself.
        std::vector<std::string> args(program.begin() + 1, program.end());
        args.push_back(file);
        return RunProgram(program[0], args);
    }

    ScratchDir mDir;
    std::string mPath;
    int mChecks = 0;
};

TEST_F(HostileFile, TextOutputEscapesControlsAndBytesThatAreNotUtf8) {
    const ToolRun run = RunTool("tarnprobe", {"--language", "en", mPath});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr(R"(\x1b[31mred\x07 line\nnext\xc2\x85 tab\t\\)"));
    EXPECT_THAT(run.out, HasSubstr(R"(bad\nname\xff\xfe.tarn)"));
    EXPECT_THAT(run.out, HasSubstr(R"(handler    : \xff\x80ab)"));
    for (char c : run.out) {
        // Where char is signed, 0xFF would compare as -1 and look like a control, hence the cast.
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 ? byte != 0x7F : c == '\n') << "raw control " << int(byte);
    }
    const ToolRun key = RunTool("tarnprobe", {"--key", "title", "--language", "en", mPath});
    EXPECT_EQ(key.out, "\\x1b[31mred\\x07 line\\nnext\\xc2\\x85 tab\\t\\\\\n");
    EXPECT_THAT(key.err, ::testing::IsEmpty());
}

TEST_F(HostileFile, JsonAndCsvStayValidForAnyBytes) {
    for (const char* format : {"json", "jsonl"}) {
        const ToolRun run = RunTool("tarnprobe", {"-f", format, "--language", "en", mPath, mPath});
        ASSERT_EQ(run.status, 0) << format << run.err;
        // json.tool reads a single document, and jsonl puts one on each line, so only its first
        // line is passed on.
        const std::string first =
            std::string(format) == "jsonl" ? run.out.substr(0, run.out.find('\n')) : run.out;
        const ToolRun check = CheckWith(first, {"/usr/bin/python3", "-m", "json.tool"});
        EXPECT_EQ(check.status, 0) << format << ": " << check.err;
    }
    const Json report = ProbeOne({"--language", "en", mPath});
    EXPECT_EQ(report["file"], mDir.path() + "/bad\nname\xEF\xBF\xBD\xEF\xBF\xBD.tarn");
    // The literal is split because "\xBDab" would read a and b as further hex digits.
    EXPECT_EQ(report["tracks"].back()["handler"],
              "\xEF\xBF\xBD\xEF\xBF\xBD"
              "ab");
    EXPECT_EQ(report["keys"]["title"], "\x1b[31mred\x07 line\nnext\xc2\x85 tab\t\\");

    const ToolRun csv = RunTool("tarnprobe", {"-f", "csv", "--language", "en", mPath, mPath});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const ToolRun rows = CheckWith(csv.out, {"/usr/bin/python3", "-c", R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8', errors='strict') as f:
    rows = list(csv.reader(f, strict=True))
print(len(rows), sorted(set(len(r) for r in rows)), rows[1][0].count('\n'), rows[1][6])
)"});
    EXPECT_EQ(rows.status, 0) << rows.err;
    // Three rows are the header and one per input, all 15 fields wide; the 1 counts the newline
    // kept inside the file name.
    EXPECT_EQ(rows.out, "3 [15] 1 \x1b[31mred\x07 line\nnext\xc2\x85 tab\t\\\n") << csv.out;
}

}  // namespace
}  // namespace TARN::test
