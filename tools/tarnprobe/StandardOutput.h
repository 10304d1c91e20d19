// Standard output, written report by report with one system call each (the batch prints a
// report at a time, so no buffer would gather more); the first failure is kept with its reason.
#pragma once

#include <string>

namespace tarnprobe {

class StandardOutput {
  public:
    // Writes `first`, then `second`; false once a write has failed, this one or an earlier.
    bool Write(const std::string& first, const std::string& second = std::string());
    const std::string& error() const { return mError; }
    // The reader of a pipe has gone (`tarnprobe ... | head -1`).
    bool closed() const { return mClosed; }

  private:
    std::string mError;
    bool mClosed = false;
};

}  // namespace tarnprobe
