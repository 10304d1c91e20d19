// Every input that ever crashed a fuzz target runs here, in the ordinary suite, through the
// same harness function as the target: fuzz/regressions/<target>/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/EsdsHarness.h"
#include "fuzz/IconDecoderHarness.h"
#include "fuzz/RetrieverHarness.h"
#ifdef TARN_WITH_TARNMAKE
#include "fuzz/TarnmakeMediaHarness.h"
#endif
#include "retriever/TarnHostHooks.h"

namespace {

std::vector<std::filesystem::path> Inputs(const char* target) {
    std::vector<std::filesystem::path> inputs;
    const std::filesystem::path dir =
        std::filesystem::path(TARN_SOURCE_DIR) / "fuzz" / "regressions" / target;
    // With an error code, a missing directory gives an empty range instead of an exception, and
    // the test then skips that target.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the inputs run in the same order each time.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::vector<uint8_t> Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Quiet(int, const char*, const char*) {}

// The directory string also serves as the test name, so it may hold only letters, digits and
// underscores.
struct FuzzTarget {
    const char* directory;
    void (*harness)(const uint8_t* data, size_t size);
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FuzzTarget.
void PrintTo(const FuzzTarget& target, std::ostream* out) { *out << target.directory; }

class FuzzRegressions : public testing::TestWithParam<FuzzTarget> {};

// No result is compared: an input passes when the harness returns without a crash, a sanitizer
// abort or a failed check.
TEST_P(FuzzRegressions, SurviveEveryRecordedInput) {
    const auto inputs = Inputs(GetParam().directory);
    if (inputs.empty()) GTEST_SKIP() << "no recorded inputs for " << GetParam().directory;
    TARN::setLogSink(Quiet);
    for (const auto& path : inputs) {
        SCOPED_TRACE(path.string());
        const std::vector<uint8_t> bytes = Read(path);
        // Read gives no bytes for a file it can't open, so this keeps an unreadable input from
        // counting as a pass.
        ASSERT_FALSE(bytes.empty());
        GetParam().harness(bytes.data(), bytes.size());
    }
    TARN::setLogSink(nullptr);
}

const FuzzTarget kTargets[] = {
    {"retriever", TARN::fuzz::ExerciseRetrieverOnBytes},
    {"esds", TARN::fuzz::ExerciseEsdsOnBytes},
    {"icon_decoder", TARN::fuzz::ExerciseIconDecoderOnBytes},
#ifdef TARN_WITH_TARNMAKE  // tarnmake's code is built with the tools
    {"tarnmake_media", TARN::fuzz::ExerciseTarnmakeMediaOnBytes},
#endif
};

// The esds entry, for example, runs as Targets/FuzzRegressions.SurviveEveryRecordedInput/esds,
// which lets a filter pick one target.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<FuzzTarget>& target) {
                             return std::string(target.param.directory);
                         });

}  // namespace
