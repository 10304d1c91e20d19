// tarnprobe's JSON reports as the tests read them: the reports of a run, the one report of a
// run on one file, and the texts of a metadata list.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/tools/support/ToolRunner.h"

namespace TARN::test {

// In the order the report writes its fields, so that tests can compare the order too.
using Json = nlohmann::ordered_json;

// The report array of a `tarnprobe -f json` run; a failure when the output is not JSON.
Json ParseReports(const ToolRun& run);

// The one report of a `tarnprobe -f json` run on one file.
Json ProbeOne(const std::vector<std::string>& args, const ToolEnvironment& environment = {});

// Texts of the records of `type` in a metadata list, in order.
std::vector<std::string> TextsOfType(const Json& records, uint32_t type);

}  // namespace TARN::test
