// A report as the JSON object of `tarnprobe -f json` (docs/json.md), and JSON text that is
// valid whatever bytes its strings hold.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "tools/tarnprobe/ReportModel.h"

namespace tarnprobe {

nlohmann::ordered_json ReportJson(const Report& report);

// Invalid UTF-8 in a string becomes U+FFFD.
std::string DumpJson(const nlohmann::ordered_json& value, int indent);

// The name of a record's kind in reports: "text", "binary", ...
const char* KindName(RecordKind kind);

// The name of a track's type in reports: "video", "audio", "graphics", "other".
const char* TrackTypeName(TrackType type);

// The records grouped by type, the types in order of first appearance, each group in file
// order (so that a record's place in its group is its rank): the order of the reports.
std::vector<const Record*> RecordsByType(const std::vector<Record>& records);

}  // namespace tarnprobe
