// Every input that ever crashed a fuzz target runs here, in the ordinary suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/platform/Log.h"
#include "fuzz/RetrieverHarness.h"

namespace {

// The listing uses the error-code form of directory_iterator, so a target whose regressions
// directory does not exist gives an empty list, and the test skips, instead of throwing.
std::vector<std::filesystem::path> Inputs(const char* target) {
    std::vector<std::filesystem::path> inputs;
    const std::filesystem::path dir =
        std::filesystem::path(TARN_SOURCE_DIR) / "fuzz" / "regressions" / target;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    return inputs;
}

// A path that cannot be opened gives an empty vector, since the stream iterator starts at its end.
std::vector<uint8_t> Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Quiet(int, const char*, const char*) {}

TEST(FuzzRegressions, RetrieverSurvivesEveryRecordedInput) {
    android::setLogSink(Quiet);
    const auto inputs = Inputs("retriever");
    if (inputs.empty()) GTEST_SKIP() << "no recorded retriever inputs yet";
    for (const auto& path : inputs) {
        SCOPED_TRACE(path.string());
        const std::vector<uint8_t> bytes = Read(path);
        // No check follows the call: coming back from it is the pass, and a crash or a sanitizer
        // report ends the run.
        TARN::fuzz::ExerciseRetrieverOnBytes(bytes.data(), bytes.size());
    }
    android::setLogSink(nullptr);
}

}  // namespace
