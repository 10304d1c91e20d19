// Probing many files on several threads while printing their reports in input order as they
// come: workers run at most BatchWindow() reports (and 16 MiB of them) ahead of the printer, so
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
    std::vector<std::string> messages;  // lines for standard error
};

// How many reports the workers of a batch may run ahead of the printer (0: one thread does
// both); besides, they hold at most 16 MiB of reports.
size_t BatchWindow(unsigned threads);

// Calls `probe(i)` for i = 0, 1, ... as long as `exists(i)` is true, on `threads` threads (this
// one alone when threads is 1), and `print(i, item)` on this thread in order. `exists` may
// block until it knows, is called at most once for each i, from any thread, and once false is
// false for every greater i. `print` returns false to stop: no further files are started and the
// call returns once the workers finish what they hold.
void RunBatch(unsigned threads, const std::function<bool(size_t)>& exists,
              const std::function<BatchItem(size_t)>& probe,
              const std::function<bool(size_t, BatchItem&)>& print);

}  // namespace tarnprobe
