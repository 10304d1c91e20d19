// The one way the tools write a file, without ever leaving half of one under its name.
//
// A regular output is written to a temporary file in its own directory (holes kept), flushed
// to the disk and only then renamed to its name. Standard output ("-"), a character device and a
// FIFO are written into directly, never renamed over; the bytes are gathered in a temporary
// file first, so that nothing reaches them before the whole file is complete. An in-place edit
// replaces the file a path leads to (through symlinks) with its mode and owner, and holds an
// advisory lock on it for the edit. Each temporary file is locked by the run writing it, so a
// later run removes the ones a killed run left behind.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/ByteSink.h"

namespace tarntools {

// A file an output must never replace (an input of the same run), by device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// The identity of `path`'s file; false when it does not exist or cannot be looked at.
bool IdentityOf(const std::string& path, FileIdentity* identity);

struct OutputRules {
    // Replace an existing file of that name; with `inPlace`, edit a read-only file.
    bool replace = false;
    // The output is the input of this identity, edited: the file its path leads to is replaced,
    // keeping its mode and owner, while no other run edits it.
    bool inPlace = false;
    FileIdentity edited;
    std::vector<FileIdentity> inputs;                       // never written over
    const std::vector<FileIdentity>* moreInputs = nullptr;  // nor these, when set
    std::string inputHint;  // added to the message for an output that is an input
};

class OutputFile : public ByteSink {
  public:
    OutputFile() = default;
    ~OutputFile() override;  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks the output, opens a device or FIFO, takes the edit's lock and creates the
    // temporary file; false with a message naming the output.
    bool Open(const std::string& path, const OutputRules& rules, std::string* error);
    bool Write(const void* data, size_t size, std::string* error) override;
    bool WriteHole(uint64_t size, std::string* error) override;
    // Flushes the temporary file to the disk; the complete file can then be read at
    // TemporaryPath().
    bool Finish(std::string* error);
    const std::string& TemporaryPath() const { return mTemporary; }
    // Renames the finished file to the output, or copies it into the stream.
    bool Commit(std::string* error);
    // What the user should know of the edit (a file with other hard links).
    const std::vector<std::string>& Warnings() const { return mWarnings; }

  private:
    bool CheckExisting(const struct stat& info, const OutputRules& rules, std::string* error);
    bool Lock(const OutputRules& rules, std::string* error);
    bool CreateTemporary(const std::string& directory, const std::string& name, std::string* error);
    bool KeepModeAndOwner(std::string* error);
    bool CopyIntoStream(std::string* error);

    std::string mPath;       // the output as given
    std::string mTarget;     // the file replaced (an in-place edit: where the path leads)
    std::string mTemporary;  // in the target's directory, or $TMPDIR for a stream
    int mFd = -1;            // the temporary file, locked while it lives
    int mStream = -1;        // standard output, a device or a FIFO
    bool mOwnStream = false;
    int mLocked = -1;  // the edited file, locked for the edit
    bool mReplace = false;
    bool mCommitted = false;
    uint64_t mWritten = 0;
    bool mEndsInHole = false;
    struct Original {
        mode_t mode = 0;
        uid_t owner = 0;
        gid_t group = 0;
    } mOriginal;
    std::vector<std::string> mWarnings;
};

// Writes `size` bytes to `path` with an OutputFile. False with a reason ("...: No space left on
// device") in `error`; then nothing of the attempt is left behind.
bool WriteFileSafely(const std::string& path, const void* bytes, size_t size,
                     const OutputRules& rules, std::string* error);

// Removes the temporary file when the tool is interrupted (SIGINT, SIGTERM, SIGHUP, SIGPIPE),
// and makes a file-size limit a write error instead of a signal. For a tool that writes one
// file at a time; without it, temporary files are not tracked and any thread may write.
void InstallInterruptCleanup();

}  // namespace tarntools
