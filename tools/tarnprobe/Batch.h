// Probing many files on several threads while printing their reports in input order as they
// come: workers run at most BatchWindow() reports (and 16 MiB of them) ahead of the printing, so
// memory stays bounded however many files there are and however slowly the output is read.
// The number of files need not be known at the start: workers begin on the first ones while
// the rest are still being found.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tarnprobe {

struct BatchItem {
    bool ok = false;                    // accepted, and everything asked for was done
    std::string output;                 // the rendered report
    std::vector<std::string> messages;  // lines for standard error, each with its newline
};

// How many reports the workers of a batch may run ahead of the printing (0: one thread does
// both); besides, they hold at most 16 MiB of reports.
size_t BatchWindow(unsigned threads);

using BatchProbe = std::function<bool(size_t i, BatchItem* item)>;
using BatchPrint = std::function<bool(size_t i, BatchItem& item)>;

// Calls `probe(i, &item)` for i = 0, 1, ... until it returns false, on `threads` threads (this
// one among them, alone when threads is 1), and `print(i, item)` in order, one call at a time,
// on whichever of them stored the report. `probe` returns false when there is no file i; it
// may block until it knows, is called at most once for each i, and once false is false for
// every greater i. `print` returns false to stop: no further files are started and the call
// returns once the workers finish what they hold.
void RunBatch(unsigned threads, const BatchProbe& probe, const BatchPrint& print);

}  // namespace tarnprobe
