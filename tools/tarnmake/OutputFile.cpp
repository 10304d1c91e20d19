/*
 * Collects the output in a temporary file and puts it in place at the end. The calls must run
 * Open, then Write and WriteHole, then Finish, then Commit, which renames the file or, for
 * standard output, copies it out. The temporary path is kept twice, in the object for the
 * destructor and in a global buffer for the signal handler, and Track keeps that buffer in step.
 * Whichever way an uncommitted run ends, by destructor or by a handled signal, one of the two
 * unlinks the file.
 */
#include "tools/tarnmake/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "tools/common/PathParts.h"
#include "tools/tarnmake/InputFile.h"

namespace tarnmake {

namespace {

// The temporary file the signal handler removes; only one is open at a time.
char gTemporary[4096];
// The signals that remove it.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// _exit runs no destructors, so the file is unlinked here. Both calls may be made from a signal
// handler. The exit status follows the shell's convention, 130 for SIGINT.
void RemoveTemporaryAndExit(int signal) {
    if (gTemporary[0] != '\0') unlink(gTemporary);
    _exit(128 + signal);
}

void Track(const std::string& path) {
    // A path too long for the buffer is recorded as empty, not cut short, since a shortened path
    // could name another file. The handler then removes nothing.
    const size_t n = path.size() < sizeof(gTemporary) - 1 ? path.size() : 0;
    std::memcpy(gTemporary, path.data(), n);
    gTemporary[n] = '\0';
}

// Device and inode identify a file whatever its spelling, so hard links and paths through symbolic
// links match too.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Must be called before another call can change errno.
std::string Reason() { return std::strerror(errno); }

}  // namespace

void InstallInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndExit;
    sigemptyset(&action.sa_mask);
    // With SIGPIPE among these, a reader that closes the pipe during Commit ends the program in
    // the handler, which removes the temporary file first.
    for (int signal : kCleanupSignals) sigaction(signal, &action, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);  // a write past RLIMIT_FSIZE then fails with EFBIG
}

OutputFile::~OutputFile() {
    if (mFd >= 0) close(mFd);
    // After output to standard output mCommitted is still false, so the file is removed here even
    // on success. The path is empty if Open never created a file.
    if (!mTemporary.empty() && !mCommitted) {
        unlink(mTemporary.c_str());
        Track("");
    }
}

bool OutputFile::Open(const std::string& path, const OutputOptions& options, std::string* error) {
    mPath = path;
    mToStdout = path == "-";
    mode_t mode = 0666;
    if (!mToStdout) {
        struct stat existing;
        if (stat(path.c_str(), &existing) == 0) {
            if (S_ISDIR(existing.st_mode)) {
                *error = path + ": is a directory";
                return false;
            }
            bool isInput = false;
            for (const struct stat& input : options.inputs) isInput |= SameFile(existing, input);
            // An output that is also an input is accepted only with inPlace, and force does not
            // override that. Any other existing file needs force.
            if (isInput && !options.inPlace) {
                *error = path + ": is one of the inputs (use --in-place to edit a file)";
                return false;
            }
            if (!isInput && !options.force) {
                *error = path + ": exists (use --force to replace it)";
                return false;
            }
            // Editing in place carries over the permission bits of the existing file; otherwise
            // 0666 less the umask applies.
            if (options.inPlace) mode = existing.st_mode & 07777;
        } else if (errno != ENOENT) {
            *error = path + ": " + Reason();
            return false;
        }
    }
    const char* tmpdir = std::getenv("TMPDIR");
    // The file is made beside the output because rename cannot cross file systems. Standard output
    // needs no rename, so any temporary directory will do.
    const std::string directory = mToStdout
                                      ? (tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp")
                                      : tarntools::DirectoryOf(path);
    std::string pattern = directory + "/." +
                          (mToStdout ? std::string("stdout") : tarntools::BaseNameOf(path)) +
                          ".tarnmake-XXXXXX";
    // The cleanup signals wait while the file is made and recorded: one that came between the
    // two would leave the file behind.
    sigset_t held;
    sigset_t previous;
    sigemptyset(&held);
    for (int signal : kCleanupSignals) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &previous);
    // mkostemp writes the chosen name over the X's, so from here on pattern is the real path.
    mFd = mkostemp(pattern.data(), O_CLOEXEC);
    // Kept because restoring the signal mask may change errno before the message is made.
    const int created = errno;
    if (mFd >= 0) Track(pattern);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (mFd < 0) {
        errno = created;
        *error = "cannot create a temporary file in " + directory + ": " + Reason();
        return false;
    }
    // Set before fchmod, so that if that fails the destructor still removes the file.
    mTemporary = pattern;
    // The umask can only be read by setting it, so it is set to 0 and put back at once. With 022,
    // a new file gets 0666 & ~022 = 0644; mkostemp alone would leave it at 0600.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(mFd, options.inPlace ? mode : mode & ~mask) != 0) {
        *error = mTemporary + ": " + Reason();
        return false;
    }
    return true;
}

bool OutputFile::Write(const void* data, size_t size, std::string* error) {
    mEndsInHole = false;
    const uint8_t* from = static_cast<const uint8_t*>(data);
    // write may take fewer bytes than asked or be interrupted, so the loop goes on from where it
    // stopped.
    while (size > 0) {
        const ssize_t n = write(mFd, from, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = "cannot write " + (mToStdout ? std::string("to standard output") : mPath) +
                     ": " + (n < 0 ? Reason() : std::string("nothing written"));
            return false;
        }
        from += n;
        size -= static_cast<size_t>(n);
        mWritten += static_cast<uint64_t>(n);
    }
    return true;
}

bool OutputFile::WriteHole(uint64_t size, std::string* error) {
    // Only moves the file position. The file does not grow until something is written after the
    // hole, which is why Finish has to deal with a hole at the end.
    if (lseek(mFd, static_cast<off_t>(size), SEEK_CUR) < 0) {
        *error = "cannot write " + mPath + ": " + Reason();
        return false;
    }
    mWritten += size;
    mEndsInHole = size > 0;
    return true;
}

bool OutputFile::Finish(std::string* error) {
    // Seeking does not lengthen a file: after 100 bytes and a hole of 50 it is still 100 long, and
    // this brings it to 150.
    if (mEndsInHole && ftruncate(mFd, static_cast<off_t>(mWritten)) != 0) {
        *error = "cannot write " + mPath + ": " + Reason();
        return false;
    }
    // The data is forced to disk before Commit renames the file, so a write error shows up while
    // the old output still stands.
    if (fsync(mFd) != 0 || close(mFd) != 0) {
        mFd = -1;
        *error = "cannot write " + mPath + ": " + Reason();
        return false;
    }
    mFd = -1;
    return true;
}

bool OutputFile::Commit(std::string* error) {
    if (mToStdout) {
        // Reads the finished file back by its name, so Finish must have succeeded. If a write
        // fails midway, the reader has already received the part before it.
        InputFile written;
        if (!written.Open(mTemporary, error)) return false;
        std::vector<uint8_t> buffer(1 << 20);
        for (uint64_t at = 0; at < written.Size();) {
            const size_t n =
                static_cast<size_t>(std::min<uint64_t>(buffer.size(), written.Size() - at));
            if (!written.ReadAt(at, buffer.data(), n, error)) return false;
            for (size_t done = 0; done < n;) {
                const ssize_t w = write(STDOUT_FILENO, buffer.data() + done, n - done);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    *error = "cannot write to standard output: " + Reason();
                    return false;
                }
                done += static_cast<size_t>(w);
            }
            at += n;
        }
        return true;  // the destructor removes the temporary file
    }
    if (rename(mTemporary.c_str(), mPath.c_str()) != 0) {
        *error = "cannot rename the finished file to " + mPath + ": " + Reason();
        return false;
    }
    // The temporary name no longer exists after the rename, so neither the destructor nor the
    // signal handler may act on it.
    mCommitted = true;
    Track("");
    return true;
}

}  // namespace tarnmake
