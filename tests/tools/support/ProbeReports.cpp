/*
 * Runs tarnprobe for JSON and turns its stdout into values: ProbeOne hands its run to
 * ParseReports, and TextsOfType picks strings out of a record list.
 */
#include "tests/tools/support/ProbeReports.h"

#include <gtest/gtest.h>

namespace TARN::test {

Json ParseReports(const ToolRun& run) {
    // With exceptions off, bad JSON gives a discarded value, so the check below can print both
    // streams.
    Json reports = Json::parse(run.out, nullptr, false);
    EXPECT_FALSE(reports.is_discarded()) << "not JSON:\n" << run.out << "\nstderr:\n" << run.err;
    EXPECT_TRUE(reports.is_array());
    return reports;
}

Json ProbeOne(const std::vector<std::string>& args, const ToolEnvironment& environment) {
    std::vector<std::string> all{"-f", "json"};
    all.insert(all.end(), args.begin(), args.end());
    const ToolRun run = RunTool("tarnprobe", all, environment);
    const Json reports = ParseReports(run);
    EXPECT_EQ(reports.size(), 1u) << run.out;
    // Any other count gives null after the recorded failure.
    return reports.size() == 1 ? reports[0] : Json();
}

std::vector<std::string> TextsOfType(const Json& records, uint32_t type) {
    std::vector<std::string> texts;
    for (const Json& r : records) {
        if (r["type"] == type && r.contains("text")) texts.push_back(r["text"]);
    }
    return texts;
}

}  // namespace TARN::test
