// A sparse file over 4 GiB that holds one Tarn file twice: at its start, followed by "free"
// atoms that skip to an offset past 4 GiB, and at that offset inside a last "free" atom.
// Opened by path it is the first copy with a 4.5 GiB skipped region behind it; a window at the
// offset is the second copy alone. Only the two copies and the atom headers take disk space.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TARN::test {

constexpr uint64_t kLargeFileTarnOffset = 4608ull << 20;  // 4.5 GiB

// Writes the file to `fd` (which must be empty); false when a write fails.
bool WriteLargeSparseFile(int fd, const std::vector<uint8_t>& tarn,
                          uint64_t at = kLargeFileTarnOffset);

// The file in a temporary place, removed with the object.
class LargeSparseFile {
  public:
    explicit LargeSparseFile(const std::vector<uint8_t>& tarn);
    ~LargeSparseFile();
    LargeSparseFile(const LargeSparseFile&) = delete;
    LargeSparseFile& operator=(const LargeSparseFile&) = delete;

    const std::string& path() const { return mPath; }
    uint64_t windowOffset() const { return kLargeFileTarnOffset; }
    uint64_t windowLength() const { return mLength; }

  private:
    std::string mPath;
    uint64_t mLength;
};

}  // namespace TARN::test
