#include "base/TarnFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace TARN {

TarnFile::TarnFile() : fd(-1), windowStart(0), windowLength(-1) {}

TarnFile::TarnFile(int32_t sourceFd, int64_t offset, int64_t length)
    : fd(-1), windowStart(offset), windowLength(length) {
    fd = dup(sourceFd);
    if (fd != -1) SeekFromTop(0);
}

TarnFile::~TarnFile() {
    if (fd != -1) close(fd);
}

int TarnFile::Open(const char* path) {
    if (fd != -1) {
        close(fd);
        fd = -1;
    }
    fd = open(path, O_RDONLY | O_CLOEXEC);
    return fd != -1 ? 1 : 0;
}

int TarnFile::IsOpened() const { return fd != -1 ? 1 : 0; }

int64_t TarnFile::Read(void* buffer, int64_t count) {
    const uint32_t low = static_cast<uint32_t>(count);
    return static_cast<int64_t>(read(fd, buffer, low));
}

int TarnFile::Seek(int64_t delta) { return lseek64(fd, delta, SEEK_CUR) >= 0 ? 1 : 0; }

int TarnFile::SeekFromTop(int64_t position) {
    return lseek64(fd, windowStart + position, SEEK_SET) >= 0 ? 1 : 0;
}

int TarnFile::SeekFromEnd(int64_t delta) {
    if (windowLength >= 0) return SeekFromTop(windowLength + delta);
    return lseek64(fd, delta, SEEK_END) >= 0 ? 1 : 0;
}

int64_t TarnFile::Tell() { return static_cast<int64_t>(lseek64(fd, 0, SEEK_CUR)) - windowStart; }

int64_t TarnFile::GetFileSize() {
    if (windowLength >= 0) return windowLength;
    const int64_t position = Tell();
    if (position < 0) return 0;
    if (!SeekFromEnd(0)) {
        SeekFromTop(position);
        return 0;
    }
    const int64_t size = Tell();
    if (size < 0) {
        SeekFromTop(position);
        return 0;
    }
    if (!SeekFromTop(position)) return 0;
    return size;
}

int TarnFile::ReadValue(void* value, uint32_t size) {
    if (size > 8) return 0;
    unsigned char scratch[8];
    if (read(fd, scratch, size) != static_cast<ssize_t>(size)) return 0;
    unsigned char* out = static_cast<unsigned char*>(value);
    for (uint32_t i = 0; i < size; ++i) out[i] = scratch[size - 1 - i];
    return 1;
}

int TarnFile::ReadString(char* buffer, uint32_t size) {
    if (read(fd, buffer, size) != static_cast<ssize_t>(size)) return 0;
    buffer[size] = '\0';
    return 1;
}

int TarnFile::ReadBuffer(void* buffer, int64_t size) {
    const uint32_t low = static_cast<uint32_t>(size);
    return static_cast<int64_t>(read(fd, buffer, low)) == size ? 1 : 0;
}

int TarnFile::GetAtomSizeAndName(uint32_t* size, char* name) {
    if (!ReadValue(size, 4)) return 0;
    if (*size < 8) return 0;
    *size -= 8;
    return ReadString(name, 4);
}

int TarnFile::SkipAtom(uint32_t size) { return Seek(static_cast<int64_t>(size)); }

}  // namespace TARN
