// Collects the library's log lines of the file being probed on this thread.
#pragma once

#include <string>
#include <vector>

namespace tarnprobe {

struct LoggedLine {
    int priority;
    std::string tag;
    std::string text;
};

// Installs the process-wide sink once; lines go to the collector of the calling thread.
void InstallLogSink();

// A priority above every line's: keeps none.
constexpr int kNoLogLines = 99;

// Collects the lines of `minPriority` and above logged on this thread while it lives.
class ThreadLogCollector {
  public:
    explicit ThreadLogCollector(int minPriority);
    ~ThreadLogCollector();
    ThreadLogCollector(const ThreadLogCollector&) = delete;
    ThreadLogCollector& operator=(const ThreadLogCollector&) = delete;

    const std::vector<LoggedLine>& lines() const { return mLines; }
    void add(int priority, const char* tag, const char* text);

  private:
    int mMinPriority;
    std::vector<LoggedLine> mLines;
};

}  // namespace tarnprobe
