// A report as the JSON object of `tarnprobe -f json` (docs/json.md): written straight from the
// model to a sink, as JSON text or (in the Python module) as the host's own values.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "tools/tarnprobe/ReportModel.h"
#include "tools/tarnprobe/ReportSink.h"

namespace tarnprobe {

// The report's object, member by member.
void WriteReport(const Report& report, ReportSink* sink);

// The report's object as JSON text: `indent` spaces a level, or -1 for one line.
void AppendReportJson(const Report& report, int indent, std::string* out);

// JSON text of a tree (the manifest's); invalid UTF-8 in a string becomes U+FFFD.
std::string DumpJson(const nlohmann::ordered_json& value, int indent);

// The name of a record's kind in reports: "text", "binary", ...
const char* KindName(RecordKind kind);

// The name of a track's type in reports: "video", "audio", "graphics", "other".
const char* TrackTypeName(TrackType type);

// The records grouped by type, the types in order of first appearance, each group in file
// order (so that a record's place in its group is its rank): the order of the reports.
std::vector<const Record*> RecordsByType(const std::vector<Record>& records);

}  // namespace tarnprobe
