// Every allocation of a parse of the demo file (as tarnmake --demo writes it) fails in turn. Each
// failure must give a parse result code the library names, or refuse before parsing; it must never
// pass for a success with less in it, leave anything allocated once the retriever is gone, or keep
// the retriever from opening the file afterwards. Under ASan the same run shows no leak and no bad
// access.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "atoms/ResultCodes.h"
#include "retriever/MetadataKeys.h"
#include "retriever/TarnHostHooks.h"
#include "retriever/TarnMetadataRetrieverInterface.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/ToolRunner.h"

namespace TARN::test {
namespace {

using Retriever = TarnMetadataRetrieverInterface;

// The refusals log a line each; the run does not need them.
void Quiet(int, const char*, const char*) {}

// The demo file, as tarnmake --demo writes it; empty when tarnmake failed.
std::string WriteDemo(const ScratchDir& dir) {
    const std::string path = dir.File("demo.tarn");
    return RunTool("tarnmake", {"--demo", "-o", path}).status == 0 ? path : std::string();
}

// What a retriever answers: the standard keys, the track count and the default tracks.
std::vector<std::optional<std::string>> Answers(Retriever* retriever) {
    std::vector<std::optional<std::string>> answers;
    for (const NamedMetadataKey& key : kAnsweredKeys) {
        const char* text = retriever->extractMetadata(key.key);
        answers.push_back(text != nullptr ? std::optional<std::string>(text) : std::nullopt);
    }
    answers.push_back(std::to_string(retriever->getTarnMetadataTrackCount()));
    int audio = 0;
    int graphics = 0;
    if (retriever->extractTarnDefaultTrackID(&audio, &graphics)) {
        answers.push_back(std::to_string(audio) + " " + std::to_string(graphics));
    } else {
        answers.push_back(std::nullopt);
    }
    return answers;
}

struct FailedParse {
    bool created = false;                             // create() gave a retriever
    int opened = 0;                                   // setDataSource's result
    bool parsed = false;                              // a parse ran and left its result code
    int code = 0;                                     // that code
    bool failed = false;                              // the chosen allocation was made and refused
    size_t allocations = 0;                           // nothrow allocations made
    std::vector<std::optional<std::string>> answers;  // when opened
    int reopened = 0;  // setDataSource on the same retriever, nothing failing
};

// Creates a retriever and opens `path` with the `failAt`-th allocation failing (0: none), then
// opens it once more with nothing failing, and deletes the retriever.
FailedParse ParseFailing(const std::string& path, size_t failAt) {
    FailedParse run;
    std::unique_ptr<Retriever> retriever;
    {
        AllocationFailure failure(failAt);
        retriever.reset(Retriever::create());
        if (retriever != nullptr) {
            run.created = true;
            run.opened = retriever->setDataSource(path.c_str());
            run.parsed = LastParseResultOf(retriever.get(), &run.code);
        }
        run.failed = failure.failed();
        run.allocations = failure.nothrowCount();
    }
    if (retriever == nullptr) return run;
    if (run.opened == 1) run.answers = Answers(retriever.get());
    run.reopened = retriever->setDataSource(path.c_str());
    return run;
}

TEST(AllocationFailure, EveryFailedAllocationOfTheDemoParseIsRefusedCleanly) {
    const ScratchDir dir;
    const std::string demo = WriteDemo(dir);
    ASSERT_FALSE(demo.empty());
    setLogSink(Quiet);
    const FailedParse reference = ParseFailing(demo, 0);
    ASSERT_EQ(reference.opened, 1);
    ASSERT_GT(reference.allocations, 0u);
    const std::vector<std::optional<std::string>> expected = reference.answers;

    for (size_t n = 1; n <= reference.allocations; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " +
                     std::to_string(reference.allocations));
        const long liveBefore = LiveBlocks();
        {
            const FailedParse run = ParseFailing(demo, n);
            ASSERT_TRUE(run.failed);
            if (run.created) {
                if (run.opened == 1) {
                    // Only an allocation the answers do not depend on may fail unrefused.
                    EXPECT_EQ(run.answers, expected);
                } else if (run.parsed) {
                    EXPECT_NE(run.code, kResultOk);
                    EXPECT_NE(LookupResultCode(run.code), nullptr) << "code " << run.code;
                }
                EXPECT_EQ(run.reopened, 1);
            }
        }
        EXPECT_EQ(LiveBlocks(), liveBefore) << "blocks left behind";
    }
    setLogSink(nullptr);
}

}  // namespace
}  // namespace TARN::test
