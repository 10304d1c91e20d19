// tarnprobe: reports what the library answers for Tarn files.
#include <optional>

#include "tools/tarnprobe/CommandLine.h"
#include "tools/tarnprobe/ProbeRun.h"

int main(int argc, char** argv) {
    tarnprobe::CommandLine line;
    if (const std::optional<int> status = tarnprobe::ParseCommandLine(argc, argv, &line)) {
        return *status;
    }
    return tarnprobe::RunProbes(line);
}
