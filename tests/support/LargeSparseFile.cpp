#include "tests/support/LargeSparseFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace TARN::test {

namespace {

constexpr uint64_t kAtomHeader = 8;
constexpr uint64_t kLargestFreeAtom = 0xFFFFFFFFull;  // what a 32-bit size field can say

bool WriteAt(int fd, const void* bytes, uint64_t size, uint64_t at) {
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        const ssize_t put = pwrite(fd, from, static_cast<size_t>(size), static_cast<off_t>(at));
        if (put <= 0) return false;
        from += put;
        at += static_cast<uint64_t>(put);
        size -= static_cast<uint64_t>(put);
    }
    return true;
}

// The header of a "free" atom of `size` bytes (header included) at `at`; its payload stays a
// hole.
bool WriteFreeAtom(int fd, uint64_t size, uint64_t at) {
    uint8_t header[kAtomHeader];
    for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(size >> (24 - 8 * i));
    std::memcpy(header + 4, "free", 4);
    return WriteAt(fd, header, sizeof(header), at);
}

}  // namespace

bool WriteLargeSparseFile(int fd, const std::vector<uint8_t>& tarn, uint64_t at) {
    if (at < tarn.size() + 2 * kAtomHeader) return false;
    if (!WriteAt(fd, tarn.data(), tarn.size(), 0)) return false;
    // Free atoms of 2 GiB while the rest does not fit one; the rest never falls below a header.
    uint64_t position = tarn.size();
    uint64_t gap = at - kAtomHeader - position;
    while (gap > kLargestFreeAtom) {
        const uint64_t size = 1ull << 31;
        if (!WriteFreeAtom(fd, size, position)) return false;
        position += size;
        gap -= size;
    }
    if (!WriteFreeAtom(fd, gap, position)) return false;
    if (!WriteFreeAtom(fd, kAtomHeader + tarn.size(), at - kAtomHeader)) return false;
    return WriteAt(fd, tarn.data(), tarn.size(), at);
}

LargeSparseFile::LargeSparseFile(const std::vector<uint8_t>& tarn) : mLength(tarn.size()) {
    char pattern[] = "/tmp/tarn-large-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    mPath = pattern;
    const bool written = WriteLargeSparseFile(fd, tarn);
    close(fd);
    if (!written) {
        unlink(mPath.c_str());
        throw std::runtime_error("cannot write the large sparse file " + mPath);
    }
}

LargeSparseFile::~LargeSparseFile() { unlink(mPath.c_str()); }

}  // namespace TARN::test
