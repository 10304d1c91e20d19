// "[12/400] path" on standard error, redrawn at most ten times a second; the total is of the
// files found so far while the walk goes on.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace tarnprobe {

class ProgressLine {
  public:
    explicit ProgressLine(bool on) : mOn(on) {}
    bool on() const { return mOn; }
    void Show(size_t done, size_t total, const std::string& path);
    // Takes the line away, so that other lines of standard error start at its left.
    void Clear();

  private:
    bool mOn;
    bool mShown = false;
    std::chrono::steady_clock::time_point mLast{};
};

}  // namespace tarnprobe
