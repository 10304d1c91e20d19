// Probes one file through the library and reports what it answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/OutputFile.h"
#include "tools/tarnprobe/ReportModel.h"
#include "tools/tarnprobe/StandardKeys.h"

namespace tarnprobe {

struct ProbeOptions {
    int logPriority = 5;  // keep the library's log lines of this priority and above
    bool keepLog = true;  // false: the report carries no log lines (-q)
    int64_t offset = 0;   // window of a larger file
    int64_t length = -1;
    bool useWindow = false;
    std::vector<KeyName> keys;  // only these standard keys, in this order
    std::string iconPath;       // write the decoded icon here
    std::string artworksDir;    // write every artwork under here
    bool force = false;         // artworks may replace existing files
    // For a manifest: the bytes of every artwork record, and the tracks of a movie that the
    // library refuses for want of its Tarn atoms.
    bool forManifest = false;
    std::vector<tarntools::FileIdentity> inputs;  // every input of the run: never written over
};

struct ProbeResult {
    bool accepted = false;
    bool starter = false;  // refused, but a starter manifest was gathered
    std::string error;     // why it could not be read or was refused: one line for stderr
    std::vector<std::string> problems;  // what was asked for but could not be done
    Report report;
};

// Gathers the report of one file (by its path, or the window of ProbeOptions) and writes the
// files asked for (--icon, --extract-artworks).
ProbeResult ProbeFile(const std::string& path, const ProbeOptions& options);

}  // namespace tarnprobe
