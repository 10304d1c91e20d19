#include "base/TarnFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

namespace TARN {

namespace {

// Position arithmetic that reports overflow instead of wrapping: every sum or difference of a
// position with a window offset, a length or a count from the file goes through these.
bool AddPositions(int64_t a, int64_t b, int64_t* sum) { return !__builtin_add_overflow(a, b, sum); }
bool SubtractPositions(int64_t a, int64_t b, int64_t* difference) {
    return !__builtin_sub_overflow(a, b, difference);
}

// Set when the thread's spare block below is gone. A plain flag of its own: it outlives the
// block, where a member written by the block's destructor would not.
thread_local bool tSpareReadBlockEnded = false;

// The read-ahead block a thread's last reader left behind, for its next reader. Freed when the
// thread ends; a reader that a host's own thread-local object destroys after that frees its
// block itself.
class SpareReadBlock {
  public:
    ~SpareReadBlock() {
        delete[] block;
        tSpareReadBlockEnded = true;
    }
    unsigned char* Take() {
        if (tSpareReadBlockEnded) return nullptr;
        unsigned char* taken = block;
        block = nullptr;
        return taken;
    }
    void Keep(unsigned char* released) {
        if (!tSpareReadBlockEnded && block == nullptr) {
            block = released;
        } else {
            delete[] released;
        }
    }

  private:
    unsigned char* block = nullptr;
};

thread_local SpareReadBlock tSpareReadBlock;

}  // namespace

TarnFile::TarnFile() : fd(-1), windowStart(0), windowLength(-1), buffer(nullptr) { ForgetSource(); }

TarnFile::TarnFile(int32_t sourceFd, int64_t offset, int64_t length)
    : fd(-1), windowStart(offset), windowLength(length), buffer(nullptr) {
    ForgetSource();
    fd = dup(sourceFd);
    if (fd != -1) {
        LearnSource(false);
        SeekFromTop(0);
    }
}

TarnFile::~TarnFile() {
    if (fd != -1) close(fd);
    if (buffer != nullptr) tSpareReadBlock.Keep(buffer);
}

void TarnFile::ForgetSource() {
    seekable = false;
    nonBlocking = false;
    position = 0;
    fileEnd = -1;
    bufferStart = 0;
    bufferFill = 0;
    spanStart = 0;
    spanEnd = 0;
}

void TarnFile::LearnSource(bool justOpened) {
    struct stat info;
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // A descriptor fresh from open() stands at 0; a duplicate wherever its owner left it.
    position = regular && justOpened ? 0 : lseek64(fd, 0, SEEK_CUR);
    seekable = position >= 0;
    if (!seekable) position = 0;
    if (seekable && regular) fileEnd = info.st_size;
}

int TarnFile::Open(const char* path) {
    if (fd != -1) {
        close(fd);
        fd = -1;
    }
    ForgetSource();
    // Opened without blocking, so that a FIFO without a writer or a device cannot hold the
    // caller; then only a regular file is kept (LearnSource learns the end of nothing else).
    // Anything else cannot be positioned or sized the way a parse and the artwork reads need.
    fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd == -1) return 0;
    LearnSource(true);
    if (fileEnd < 0) {
        close(fd);
        fd = -1;
        ForgetSource();
        return 0;
    }
    // The flag means nothing to the reads of a regular file; it is cleared only if a read
    // says it would block (PositionedRead).
    nonBlocking = true;
    return 1;
}

ssize_t TarnFile::PositionedRead(void* out, size_t count, int64_t offset) {
    ssize_t got = pread64(fd, out, count, offset);
    if (got < 0 && nonBlocking && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        nonBlocking = false;
        const int flags = fcntl(fd, F_GETFL);
        if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) return -1;
        got = pread64(fd, out, count, offset);
    }
    return got;
}

int TarnFile::IsOpened() const { return fd != -1 ? 1 : 0; }

int64_t TarnFile::ReadAtPosition(void* out, uint32_t count) {
    if (!seekable) return static_cast<int64_t>(read(fd, out, count));
    if (count == 0) return 0;
    // No file reaches past the largest offset; refusing such a read keeps every sum below exact.
    if (count > std::numeric_limits<int64_t>::max() - position) return -1;
    unsigned char* to = static_cast<unsigned char*>(out);
    uint32_t copied = 0;
    const int64_t bufferEnd = bufferStart + bufferFill;
    if (position >= bufferStart && position < bufferEnd) {
        copied = static_cast<uint32_t>(std::min<int64_t>(count, bufferEnd - position));
        std::memcpy(to, buffer + (position - bufferStart), copied);
        position += copied;
        if (copied == count) return count;
    }
    const uint32_t remaining = count - copied;
    const bool inSpan = position >= spanStart && position < spanEnd;
    if (buffer == nullptr) {
        buffer = tSpareReadBlock.Take();
        if (buffer == nullptr) buffer = new (std::nothrow) unsigned char[kSpanCapacity];
    }
    if (buffer == nullptr || remaining >= (inSpan ? kSpanCapacity : kBufferCapacity)) {
        const ssize_t got = PositionedRead(to + copied, remaining, position);
        if (got < 0) return copied > 0 ? static_cast<int64_t>(copied) : -1;
        position += got;
        return static_cast<int64_t>(copied) + got;
    }
    // A refill reads a page's worth, which takes in most runs of small atoms whole at the
    // price of one call; inside a span it reads on to the span's end, in larger steps.
    uint32_t ahead = kBufferCapacity;
    if (inSpan) {
        const int64_t toSpanEnd = std::min<int64_t>(spanEnd - position, kSpanCapacity);
        ahead = std::max(ahead, static_cast<uint32_t>(toSpanEnd));
    }
    ahead = std::max(ahead, remaining);
    const ssize_t got = PositionedRead(buffer, ahead, position);
    if (got < 0) return copied > 0 ? static_cast<int64_t>(copied) : -1;
    bufferStart = position;
    bufferFill = static_cast<uint32_t>(got);
    const uint32_t taken = std::min(remaining, bufferFill);
    std::memcpy(to + copied, buffer, taken);
    position += taken;
    return copied + taken;
}

void TarnFile::ReadThrough(uint32_t count) {
    spanStart = position;
    const bool fits = count <= std::numeric_limits<int64_t>::max() - position;
    spanEnd = !seekable ? position : fits ? position + count : std::numeric_limits<int64_t>::max();
}

int64_t TarnFile::Read(void* destination, int64_t count) {
    return ReadAtPosition(destination, static_cast<uint32_t>(count));
}

int TarnFile::PositionDescriptor(int64_t offset, int whence) {
    const int64_t reached = lseek64(fd, offset, whence);
    if (reached < 0) return 0;
    if (seekable) position = reached;
    return 1;
}

int TarnFile::Seek(int64_t delta) {
    if (!seekable) return lseek64(fd, delta, SEEK_CUR) >= 0 ? 1 : 0;
    int64_t reached = 0;
    if (!AddPositions(position, delta, &reached) || reached < 0) return 0;
    position = reached;
    return 1;
}

int TarnFile::SeekFromTop(int64_t target) {
    int64_t offset = 0;
    if (!AddPositions(windowStart, target, &offset)) return 0;
    return PositionDescriptor(offset, SEEK_SET);
}

int TarnFile::SeekFromEnd(int64_t delta) {
    if (windowLength < 0) return PositionDescriptor(delta, SEEK_END);
    int64_t target = 0;
    if (!AddPositions(windowLength, delta, &target)) return 0;
    return SeekFromTop(target);
}

int64_t TarnFile::Tell() {
    const int64_t offset = seekable ? position : static_cast<int64_t>(lseek64(fd, 0, SEEK_CUR));
    int64_t told = 0;
    // A window offset that the file offset cannot be told against is a failure, like lseek's.
    if (!SubtractPositions(offset, windowStart, &told)) return -1;
    return told;
}

int64_t TarnFile::GetFileSize() {
    if (windowLength >= 0) return windowLength;
    const int64_t start = Tell();
    if (start < 0) return 0;
    int64_t size = 0;
    if (fileEnd >= 0) {
        if (!SubtractPositions(fileEnd, windowStart, &size)) return 0;
        return std::max<int64_t>(size, 0);
    }
    if (!SeekFromEnd(0)) {
        SeekFromTop(start);
        return 0;
    }
    size = Tell();
    if (size < 0) {
        SeekFromTop(start);
        return 0;
    }
    if (!SeekFromTop(start)) return 0;
    return size;
}

int64_t TarnFile::GetFileEnd() {
    int64_t end = fileEnd;
    if (end < 0) {
        if (!seekable) return -1;
        end = lseek64(fd, 0, SEEK_END);
        if (lseek64(fd, position, SEEK_SET) < 0 || end < 0) return -1;
    }
    int64_t fromWindow = 0;
    if (!SubtractPositions(end, windowStart, &fromWindow) || fromWindow < 0) return -1;
    return fromWindow;
}

int TarnFile::ReadValueOutsideBuffer(void* value, uint32_t size) {
    if (size > 8) return 0;
    unsigned char scratch[8];
    if (ReadAtPosition(scratch, size) != static_cast<int64_t>(size)) return 0;
    tarn_file_detail::StoreHostOrder(scratch, size, value);
    return 1;
}

int TarnFile::ReadStringOutsideBuffer(char* text, uint32_t size) {
    if (ReadAtPosition(text, size) != static_cast<int64_t>(size)) return 0;
    text[size] = '\0';
    return 1;
}

int TarnFile::ReadBufferOutsideBuffer(void* out, int64_t size) {
    return ReadAtPosition(out, static_cast<uint32_t>(size)) == size ? 1 : 0;
}

int TarnFile::GetAtomSizeAndName(uint32_t* size, char* name) {
    if (!ReadValue(size, 4)) return 0;
    if (*size < 8) return 0;
    *size -= 8;
    return ReadString(name, 4);
}

int TarnFile::SkipAtom(uint32_t size) { return Seek(static_cast<int64_t>(size)); }

}  // namespace TARN
