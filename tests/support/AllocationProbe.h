// The test suite's replacement operator new, and two ways to watch it:
// - AllocationProbe records the largest single allocation made while it lives, to show that a
//   parser never allocates what a hostile size declares beyond the file;
// - AllocationFailure makes one chosen allocation fail, to show that every allocation the
//   library makes is checked and that a failed one leaves nothing behind.
#pragma once

#include <cstddef>

namespace TARN::test {

class AllocationProbe {
  public:
    AllocationProbe();   // arms the probe
    ~AllocationProbe();  // disarms it
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    size_t largest() const;
};

// While it lives, counts the allocations the creating thread makes through the nothrow forms of
// operator new (the only forms the library uses) and makes the `failAt`-th of them, counted
// from 1, return null; with `failAt` 0 none fails and it only counts. Allocations through the
// throwing forms are counted apart and never fail: they come from the standard library in the
// host stand-ins and in the suite itself.
class AllocationFailure {
  public:
    explicit AllocationFailure(size_t failAt);
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;

    size_t nothrowCount() const;
    size_t throwingCount() const;
    bool failed() const;  // the `failAt`-th allocation was made, and refused
};

// Blocks allocated through operator new and not yet deleted, on every thread.
long LiveBlocks();

}  // namespace TARN::test
