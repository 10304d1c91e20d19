// The reader of a data source: a path, or a window (offset, length) of an open descriptor.
// Every position it takes or reports counts from the start of the window.
//
// Reads go through a read-ahead buffer, so that a parse that reads field by field makes one
// system call per stretch of the file rather than one per field: a page after any jump, and
// larger steps through a span the parser announces (ReadThrough) because it reads it all. The
// reader keeps its position itself and reads with pread, so:
// - Tell(), the relative seeks (Seek, SkipAtom) and the reads neither use nor move the
//   descriptor's offset. Only SeekFromTop, SeekFromEnd and GetFileSize of a path that is not a
//   regular file position the descriptor; after them its offset is the reader's position again. A
//   host that shares the descriptor of a window sees its offset where the last of those left it,
//   and may move it without disturbing the reader.
// - The data source is taken to stay as it is while the reader holds it: the buffered bytes
//   and the size of a regular file (learnt when the reader gets its descriptor) are not read
//   again.
// A descriptor that cannot seek (a pipe) is read with plain read and lseek calls, as before
// buffering.
//
// The read-ahead block is taken at the first refill. A thread keeps the block of its last
// reader for its next one, so a host that opens file after file (a media scan, a batch) does
// not allocate and free 64 KiB per file; a reader that cannot get a block reads unbuffered.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstring>

#include "base/TarnExport.h"

namespace TARN {

namespace tarn_file_detail {

// Numbers are turned into host order by reversing their bytes.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the reader needs a little-endian host");

// One load and one byte swap for a common width.
template <typename T, T (*Swap)(T)>
inline void StoreSwapped(const unsigned char* in, void* out) {
    T v;
    std::memcpy(&v, in, sizeof(T));
    v = Swap(v);
    std::memcpy(out, &v, sizeof(T));
}

inline uint16_t Swap16(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t Swap64(uint64_t v) { return __builtin_bswap64(v); }

// Stores the big-endian number of `size` bytes (at most 8) at `in` into `out` in host order.
inline void StoreHostOrder(const unsigned char* in, uint32_t size, void* out) {
    switch (size) {
        case 2:
            return StoreSwapped<uint16_t, Swap16>(in, out);
        case 4:
            return StoreSwapped<uint32_t, Swap32>(in, out);
        case 8:
            return StoreSwapped<uint64_t, Swap64>(in, out);
        default: {
            unsigned char* bytes = static_cast<unsigned char*>(out);
            for (uint32_t i = 0; i < size; ++i) bytes[i] = in[size - 1 - i];
        }
    }
}

}  // namespace tarn_file_detail

class TARN_TOOLS_EXPORT TarnFile {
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
    // Where the underlying file ends, counted from the window start: past the window's end
    // when the window is shorter, since reads are not limited to it. -1 when it cannot be told.
    int64_t GetFileEnd();

    // Reads a big-endian number of `size` bytes (at most 8) into host order. Most fields lie in
    // the buffered bytes and are taken from there, without a call.
    int ReadValue(void* value, uint32_t size) {
        if (size <= 8 && Buffered(size)) {
            tarn_file_detail::StoreHostOrder(buffer + (position - bufferStart), size, value);
            position += size;
            return 1;
        }
        return ReadValueOutsideBuffer(value, size);
    }
    // Reads `size` bytes and NUL-terminates them; `text` holds size + 1 bytes.
    int ReadString(char* text, uint32_t size) {
        if (Buffered(size)) {
            std::memcpy(text, buffer + (position - bufferStart), size);
            text[size] = '\0';
            position += size;
            return 1;
        }
        return ReadStringOutsideBuffer(text, size);
    }
    int ReadBuffer(void* out, int64_t size) {
        if (size >= 0 && size <= kSpanCapacity && Buffered(static_cast<uint32_t>(size))) {
            std::memcpy(out, buffer + (position - bufferStart), static_cast<size_t>(size));
            position += size;
            return 1;
        }
        return ReadBufferOutsideBuffer(out, size);
    }
    // Reads an atom header: the payload size (size field less 8) and the four-character type
    // into `name`, which holds 5 bytes.
    int GetAtomSizeAndName(uint32_t* size, char* name);
    int SkipAtom(uint32_t size);

    // Tells the reader that the next `count` bytes from its position are read through, in
    // order and nearly all (a long list of records): refills inside them read on to the end
    // of the span, up to kSpanCapacity at once, instead of kBufferCapacity. The span lasts
    // until the next call.
    void ReadThrough(uint32_t count);

    // The read-ahead of a refill; reads of this many bytes or more bypass the buffer.
    static constexpr uint32_t kBufferCapacity = 4096;
    // The same inside a span announced by ReadThrough.
    static constexpr uint32_t kSpanCapacity = 65536;

  private:
    // ReadValue, ReadString and ReadBuffer of bytes that are not all in the buffer.
    int ReadValueOutsideBuffer(void* value, uint32_t size);
    int ReadStringOutsideBuffer(char* text, uint32_t size);
    int ReadBufferOutsideBuffer(void* out, int64_t size);
    // Whether the `size` bytes at the position are all in the buffer.
    bool Buffered(uint32_t size) const {
        const int64_t offset = position - bufferStart;  // both within [0, largest offset]
        return seekable && buffer != nullptr && offset >= 0 && size <= bufferFill &&
               offset <= bufferFill - size;
    }
    // pread of a seekable source.
    ssize_t PositionedRead(void* out, size_t count, int64_t offset);
    // One read of `count` bytes at the reader's position: the byte count, short at the end of
    // the file, or -1 when nothing could be read.
    int64_t ReadAtPosition(void* out, uint32_t count);
    // Moves the descriptor to file offset `offset` and the reader with it; 1 / 0.
    int PositionDescriptor(int64_t offset, int whence);
    // Clears what the reader knows of its data source; it is then unbuffered.
    void ForgetSource();
    // Learns whether the new descriptor can seek, where it stands and, for a regular file,
    // where it ends.
    void LearnSource(bool justOpened);

    int fd;
    int64_t windowStart;
    int64_t windowLength;

    bool seekable;        // false: plain read and lseek, no buffer
    bool nonBlocking;     // opened by path with O_NONBLOCK, which is still set
    int64_t position;     // file offset of the next byte to read
    int64_t fileEnd;      // file offset of the end of the file, -1 until learnt
    int64_t bufferStart;  // file offset of buffer[0]
    uint32_t bufferFill;  // bytes valid in buffer
    int64_t spanStart;    // file offsets of the span of ReadThrough; empty when equal
    int64_t spanEnd;
    unsigned char* buffer;  // kSpanCapacity bytes, null until the first refill
};

}  // namespace TARN
