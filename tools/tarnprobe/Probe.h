// Probes one file through the library and reports what it answers.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/common/OutputFile.h"
#include "tools/tarnprobe/StandardKeys.h"

namespace tarnprobe {

// The version of the report's layout (docs/json.md): it grows when a field changes meaning or
// goes away; fields may be added without it.
constexpr int kSchemaVersion = 1;

struct ProbeOptions {
    int logPriority = 5;  // keep the library's log lines of this priority and above
    bool keepLog = true;  // false: the report carries no log lines (-q)
    int64_t offset = 0;   // window of a larger file
    int64_t length = -1;
    bool useWindow = false;
    std::vector<KeyName> keys;                    // only these standard keys, in this order
    std::string iconPath;                         // write the decoded icon here
    std::string artworksDir;                      // write every artwork under here
    bool force = false;                           // artworks may replace existing files
    std::vector<tarntools::FileIdentity> inputs;  // every input of the run: never written over
};

struct ProbeResult {
    bool accepted = false;
    std::string error;  // why it could not be read or was refused: one line for stderr
    std::vector<std::string> problems;  // what was asked for but could not be done
    nlohmann::ordered_json report;
};

ProbeResult ProbeFile(const std::string& path, const ProbeOptions& options);

}  // namespace tarnprobe
