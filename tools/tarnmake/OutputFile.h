// Where tarnmake writes: a temporary file in the output's directory, renamed over the output
// name only once it is complete and checked, so no partial file ever stands under that name.
// "-" is standard output (the file is then made in $TMPDIR and copied out at the end).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/ByteSink.h"

namespace tarnmake {

struct OutputOptions {
    bool force = false;               // replace an existing output
    bool inPlace = false;             // the output is the media input itself
    std::vector<struct stat> inputs;  // files the output must not be
};

class OutputFile : public tarntools::ByteSink {
  public:
    OutputFile() = default;
    ~OutputFile() override;  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks the output name and creates the temporary file; false with a message.
    bool Open(const std::string& path, const OutputOptions& options, std::string* error);
    bool Write(const void* data, size_t size, std::string* error) override;
    // Leaves `size` bytes of zeros as a hole, so a sparse input stays sparse.
    bool WriteHole(uint64_t size, std::string* error) override;
    // Flushes and closes the temporary file; it can then be read back at TemporaryPath().
    bool Finish(std::string* error);
    const std::string& TemporaryPath() const { return mTemporary; }
    // Renames the finished file over the output (or copies it to standard output).
    bool Commit(std::string* error);

  private:
    std::string mPath;
    std::string mTemporary;
    int mFd = -1;
    bool mToStdout = false;
    bool mCommitted = false;
    uint64_t mWritten = 0;
    bool mEndsInHole = false;
};

// Removes the temporary file when tarnmake is interrupted (SIGINT, SIGTERM, SIGHUP), and makes
// a file-size limit a write error instead of a signal.
void InstallInterruptCleanup();

}  // namespace tarnmake
