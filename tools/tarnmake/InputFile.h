// A file tarnmake reads: a manifest, an artwork or the media. Only regular files are opened,
// and the open itself never waits (a FIFO or a device is refused, not read).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarnmake {

class InputFile {
  public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False with a reason ("is a directory", "No such file or directory", ...).
    bool Open(const std::string& path, std::string* error);
    // Exactly `size` bytes at `offset`; false with a reason on a short read ("ended early:
    // it was N bytes, now M" when the file shrank since it was opened).
    bool ReadAt(uint64_t offset, void* buffer, size_t size, std::string* error) const;
    // Where the data at or after `from` begins (`*at`), and where that data ends, for skipping
    // the holes of a sparse file; a file system without hole reporting gives one run of data to
    // the end. False with the reason above when the file shrank below `from`: the end of the
    // data is then the new end of the file, not a hole.
    bool NextData(uint64_t from, uint64_t* at, std::string* error) const;
    uint64_t NextHole(uint64_t from) const;
    uint64_t Size() const { return static_cast<uint64_t>(mInfo.st_size); }
    const struct stat& Info() const { return mInfo; }
    const std::string& Path() const { return mPath; }

  private:
    // "ended early: it was N bytes, now M" if the file is now shorter than when opened.
    bool Shrank(std::string* error) const;

    int mFd = -1;
    struct stat mInfo {};
    std::string mPath;
};

// The whole of a small input (a manifest, an artwork): at most `limit` bytes.
bool ReadWholeFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
                   std::string* error);

}  // namespace tarnmake
