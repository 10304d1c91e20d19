/*
 * Opens a regular file read-only, remembers its size from that moment, and serves reads by offset
 * from it. Open must succeed before the other calls, which work on the descriptor and the stat
 * result it leaves behind. ReadAt never uses the file position, so the seeks of NextData and
 * NextHole don't disturb it. When data runs out early, Shrank compares the current size with the
 * remembered one to give the reason. ReadWholeFile runs the whole path for a small file.
 */
#include "tools/tarnmake/InputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnmake {

// Also closes the descriptor after an Open that failed a later check, since those returns leave it
// open.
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
    // O_NONBLOCK was needed only for the open itself; the other status flags are kept.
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
        // pread may return fewer bytes than asked, so the loop advances until `size` is 0. A
        // `size` of 0 succeeds without a read.
        const ssize_t n = pread(mFd, into, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = std::strerror(errno);
            return false;
        }
        if (n == 0) {
            if (!Shrank(error)) *error = "the file ends early (was it changed while tarnmake ran?)";
            return false;
        }
        into += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool InputFile::Shrank(std::string* error) const {
    struct stat now {};
    if (fstat(mFd, &now) != 0 || now.st_size >= mInfo.st_size) return false;
    *error = "ended early: it was " + std::to_string(mInfo.st_size) + " bytes, now " +
             std::to_string(now.st_size);
    return true;
}

bool InputFile::NextData(uint64_t from, uint64_t* at, std::string* error) const {
    const off_t data = lseek(mFd, static_cast<off_t>(from), SEEK_DATA);
    if (data >= 0) {
        *at = static_cast<uint64_t>(data);
        return true;
    }
    // errno must be tested before Shrank, whose fstat can overwrite it.
    if (errno != ENXIO) {  // no hole reporting: all of it is data
        *at = from;
        return true;
    }
    // ENXIO: nothing but a hole to the end of the file, or `from` is past an end that moved.
    if (Shrank(error)) return false;
    *at = Size();
    return true;
}

uint64_t InputFile::NextHole(uint64_t from) const {
    const off_t at = lseek(mFd, static_cast<off_t>(from), SEEK_HOLE);
    // A failed seek gives the remembered size, making the rest one run of data.
    return at < 0 ? Size() : static_cast<uint64_t>(at);
}

bool ReadWholeFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
                   std::string* error) {
    InputFile file;
    if (!file.Open(path, error)) return false;
    if (file.Size() > limit) {
        *error = "is larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    // The limit was checked first, so it bounds this allocation.
    bytes->resize(static_cast<size_t>(file.Size()));
    return file.ReadAt(0, bytes->data(), bytes->size(), error);
}

}  // namespace tarnmake
