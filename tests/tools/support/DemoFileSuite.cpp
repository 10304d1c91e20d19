/*
 * Builds the shared demo before a suite's first test and deletes its directory after the last; a
 * failed build ends the setup with tarnmake's stderr.
 */
#include "tests/tools/support/DemoFileSuite.h"

#include "tests/tools/support/ToolRunner.h"

namespace TARN::test {

ScratchDir* DemoFileSuite::sDir = nullptr;
std::string DemoFileSuite::sDemo;

void DemoFileSuite::SetUpTestSuite() {
    sDir = new ScratchDir();
    sDemo = sDir->File("demo.tarn");
    const ToolRun made = RunTool("tarnmake", {"--demo", "-o", sDemo});
    ASSERT_EQ(made.status, 0) << made.err;
}

void DemoFileSuite::TearDownTestSuite() {
    delete sDir;
    sDir = nullptr;
}

}  // namespace TARN::test
