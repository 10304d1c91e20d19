// Probes one file through the library and reports what it answers.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tarnprobe {

struct ProbeOptions {
    bool verbose = false;       // keep DEBUG log lines
    int64_t offset = 0;         // window of a larger file
    int64_t length = -1;
    bool useWindow = false;
    int key = -1;               // only this standard key
    std::string iconPath;       // write the decoded icon here
    std::string artworksDir;    // write every artwork here
};

struct ProbeResult {
    bool readable = true;   // false: the file could not be opened at all
    bool accepted = false;
    std::string error;      // why it could not be read or was refused: one line for stderr
    std::vector<std::string> problems;  // what was asked for but could not be done
    nlohmann::ordered_json report;
    bool keyIsNull = true;  // for ProbeOptions::key
    std::string keyText;
};

ProbeResult ProbeFile(const std::string& path, const ProbeOptions& options);

}  // namespace tarnprobe
