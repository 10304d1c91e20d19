/*
 * Redraws one status line in place on standard error, and remembers whether it is on screen so
 * that Clear erases only what Show has drawn.
 */
#include "tools/tarnprobe/ProgressLine.h"

#include <iostream>

#include "tools/common/SafeText.h"

namespace tarnprobe {

void ProgressLine::Show(size_t done, size_t total, const std::string& path) {
    if (!mOn) return;
    const auto now = std::chrono::steady_clock::now();
    // The last file, with done equal to total, is drawn even within the 100 ms.
    if (done < total && now - mLast < std::chrono::milliseconds(100)) return;
    mLast = now;
    std::cerr << "\r\033[K[" << done << "/" << total << "] " << tarntools::EscapeForTerminal(path)
              << std::flush;
    mShown = true;
}

void ProgressLine::Clear() {
    if (mShown) std::cerr << "\r\033[K" << std::flush;
    mShown = false;
}

}  // namespace tarnprobe
