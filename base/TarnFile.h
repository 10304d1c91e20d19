// The reader of a data source: a path, or a window (offset, length) of an open descriptor.
// Every position it takes or reports counts from the start of the window.
#pragma once

#include <cstdint>

namespace TARN {

class TarnFile {
public:
    TarnFile();
    // Works on its own duplicate of `fd`, positioned at window position 0.
    TarnFile(int32_t fd, int64_t offset, int64_t length);
    ~TarnFile();
    TarnFile(const TarnFile&) = delete;
    TarnFile& operator=(const TarnFile&) = delete;

    int Open(const char* path);
    int IsOpened() const;

    int64_t Read(void* buffer, int64_t count);
    int Seek(int64_t delta);
    int SeekFromTop(int64_t position);
    int SeekFromEnd(int64_t delta);
    int64_t Tell();
    int64_t GetFileSize();

    // Reads a big-endian number of `size` bytes (at most 8) into host order.
    int ReadValue(void* value, uint32_t size);
    // Reads `size` bytes and NUL-terminates them; `buffer` holds size + 1 bytes.
    int ReadString(char* buffer, uint32_t size);
    int ReadBuffer(void* buffer, int64_t size);
    // Reads an atom header: the payload size (size field less 8) and the four-character type
    // into `name`, which holds 5 bytes.
    int GetAtomSizeAndName(uint32_t* size, char* name);
    int SkipAtom(uint32_t size);

private:
    int fd;
    int64_t windowStart;
    int64_t windowLength;
};

}  // namespace TARN
