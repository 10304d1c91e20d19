// tarnprobe's command line: its options read into one struct, and the usage errors it refuses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/tarnprobe/Probe.h"

namespace tarnprobe {

struct CommandLine {
    std::vector<std::string> paths;  // the files, or with -r the directories, in order
    std::string format = "text";     // one of ReportFormats()
    // --language as given, "none" turned into "" (the library gets no device language);
    // unset when the option was not given: the locale's then.
    std::optional<std::string> language;
    bool allTracks = false;  // --all-tracks, or a manifest, which names every track
    bool recursive = false;
    std::string extensions;  // --ext as given, kDefaultExtensions when not
    int verbosity = 0;       // -v: 1, -vv: 2
    bool withFileName = false;
    bool noFileName = false;
    bool progressOn = false;
    bool progressOff = false;
    int64_t jobs = 0;  // -j; 0 when not given: the number of cores
    // Everything a probe of one file needs but `inputs`, which are the files found.
    ProbeOptions probe;
};

// Reads argv into `line`. Returns the exit status when the run ends here: 0 after --help or
// --version (printed), 2 after a usage error (told on standard error, with the hint to run
// --help for one CLI11 finds); nothing when the probes are to run.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, CommandLine* line);

}  // namespace tarnprobe
