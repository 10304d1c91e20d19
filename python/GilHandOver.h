// The GIL given up for a stretch of C++ work and taken back after it, without the convoy that
// CPython's own hand-over makes of threads that each take the GIL for a short while between
// longer stretches without it (as probe() does).
//
// CPython hands the GIL to a thread that waits for it by waking it up, and a waiting thread
// sleeps: when every thread is waiting, each hand-over costs a wake-up (tens of microseconds on
// a virtual machine), and the GIL lies unused meanwhile. A thread that comes back from its C++
// work here waits awake instead, for as long as the GIL was taken recently by another such
// thread, which is about to give it up again; one such thread at a time then takes the GIL,
// which is free by then. A thread that finds the GIL held for longer waits in CPython's queue.
// Only who waits where changes: the GIL itself still decides who runs.
#pragma once

#include <pybind11/pybind11.h>

namespace tarnpython {

class ReleasedGil {
  public:
    // Needs the GIL; gives it up.
    ReleasedGil();
    // Takes the GIL back.
    ~ReleasedGil();
    ReleasedGil(const ReleasedGil&) = delete;
    ReleasedGil& operator=(const ReleasedGil&) = delete;

  private:
    PyThreadState* mThread;
};

}  // namespace tarnpython
