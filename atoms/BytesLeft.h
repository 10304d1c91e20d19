// The count of bytes left in a bounded run of the file: a container's payload for the child walk
// (ChildWalk.h), a list's bytes for the counted walk (CountedList.h). Both walks keep it here.
#pragma once

#include <cstdint>

namespace TARN {

class BytesLeft {
  public:
    explicit BytesLeft(int64_t size) : remaining(size) {}

    int64_t Count() const { return remaining; }
    bool IsEmpty() const { return remaining <= 0; }
    // True when `size` bytes fit in what is left.
    bool Holds(int64_t size) const { return size <= remaining; }
    // Takes `size` bytes that Holds accepted.
    void Take(int64_t size) { remaining -= size; }

  private:
    int64_t remaining;
};

}  // namespace TARN
