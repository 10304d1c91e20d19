// Where a file that is written as a stream goes: bytes, and runs of zeros that a file system may
// keep as holes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarntools {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // False with a message naming the output.
    virtual bool Write(const void* data, size_t size, std::string* error) = 0;
    // `size` bytes of zeros; a sink that can leaves them as a hole.
    virtual bool WriteHole(uint64_t size, std::string* error) = 0;
};

}  // namespace tarntools
