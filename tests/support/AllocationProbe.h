// Records the largest single allocation made while a probe is armed, to show that a parser
// never allocates what a hostile size declares beyond the file.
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

}  // namespace TARN::test
