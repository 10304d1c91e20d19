// The run of tarnprobe once its command line is read: the device language, the files found,
// what the options need before any is probed, and the batch that probes them and prints their
// reports in order.
#pragma once

#include "tools/tarnprobe/CommandLine.h"

namespace tarnprobe {

// Probes the files of `line` and prints their reports. Returns the exit status: 0 when every
// file was accepted and everything asked for was done, 2 for --icon without exactly one file,
// 1 for any other failure; each failure is told on standard error.
int RunProbes(const CommandLine& line);

}  // namespace tarnprobe
