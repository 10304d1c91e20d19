#include "python/GilHandOver.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tarnpython {

namespace {

using Clock = std::chrono::steady_clock;

// Longer than a probe holds the GIL for a small report (its dict, and the caller's loop up to
// the next probe), far shorter than CPython's switch interval (5 ms).
constexpr int64_t kFreshNs = 100'000;
// How long a waiting thread keeps its processor to itself.
constexpr int64_t kYieldAfterNs = 20'000;

// Whether a thread that came back here holds the GIL (or is about to take it), and since when.
std::atomic<bool> gTaken{false};
std::atomic<int64_t> gTakenAt{0};

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Waits awake while another thread of ours took the GIL a moment ago, then claims the next
// turn; returns at once when the GIL has been held longer (or by another kind of thread).
// After a while it lets the other threads of the machine run between its looks, should there be
// more waiting threads than processors.
void WaitForTurn() {
    const int64_t start = NowNs();
    for (;;) {
        bool taken = false;
        if (!gTaken.load(std::memory_order_relaxed) &&
            gTaken.compare_exchange_weak(taken, true, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
            gTakenAt.store(NowNs(), std::memory_order_relaxed);
            return;
        }
        const int64_t now = NowNs();
        if (now - gTakenAt.load(std::memory_order_relaxed) > kFreshNs) return;
        if (now - start > kYieldAfterNs) {
            std::this_thread::yield();
        } else {
            for (int i = 0; i < 32; ++i) Pause();
        }
    }
}

}  // namespace

ReleasedGil::ReleasedGil() : mThread(PyEval_SaveThread()) {
    gTaken.store(false, std::memory_order_release);
}

ReleasedGil::~ReleasedGil() {
    WaitForTurn();
    PyEval_RestoreThread(mThread);
    gTaken.store(true, std::memory_order_relaxed);
    gTakenAt.store(NowNs(), std::memory_order_relaxed);
}

}  // namespace tarnpython
