/*
 * Opens a regular file for reading and serves exact reads at given offsets, the extents of its
 * data, and small files as a whole. Open comes first: it fills the descriptor and the file
 * information that the other methods rely on, and Size stays what it was at that moment. The
 * destructor closes the descriptor, also after an Open that failed halfway.
 */
#include "tools/tarnmake/InputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnmake {

InputFile::~InputFile() {
    if (mFd >= 0) close(mFd);
}

bool InputFile::Open(const std::string& path, std::string* error) {
    mPath = path;
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
    mFd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (mFd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    if (fstat(mFd, &mInfo) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(mInfo.st_mode)) {
        *error = "is a directory";
        return false;
    }
    if (!S_ISREG(mInfo.st_mode)) {
        *error = "is not a regular file";
        return false;
    }
    // The flag was needed for the open alone; later reads get the ordinary blocking mode back.
    const int flags = fcntl(mFd, F_GETFL);
    if (flags < 0 || fcntl(mFd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}

bool InputFile::ReadAt(uint64_t offset, void* buffer, size_t size, std::string* error) const {
    uint8_t* into = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t n = pread(mFd, into, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = std::strerror(errno);
            return false;
        }
        // End of file before `size` bytes were read; without this test the loop would repeat
        // forever, since `size` no longer shrinks.
        if (n == 0) {
            *error = "the file ends early (was it changed while tarnmake ran?)";
            return false;
        }
        into += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

uint64_t InputFile::NextData(uint64_t from) const {
    const off_t at = lseek(mFd, static_cast<off_t>(from), SEEK_DATA);
    // Any other error counts the position as data, so where holes cannot be reported the bytes are
    // simply read.
    if (at < 0) return errno == ENXIO ? Size() : from;  // ENXIO: only a hole is left
    return static_cast<uint64_t>(at);
}

uint64_t InputFile::NextHole(uint64_t from) const {
    const off_t at = lseek(mFd, static_cast<off_t>(from), SEEK_HOLE);
    return at < 0 ? Size() : static_cast<uint64_t>(at);
}

bool ReadWholeFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
                   std::string* error) {
    InputFile file;
    if (!file.Open(path, error)) return false;
    // Tested before the buffer is sized, so an oversized file costs no memory.
    if (file.Size() > limit) {
        *error = "is larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    bytes->resize(static_cast<size_t>(file.Size()));
    return file.ReadAt(0, bytes->data(), bytes->size(), error);
}

}  // namespace tarnmake
