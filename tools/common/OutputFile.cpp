/*
 * Builds an output in a temporary file and moves it to its destination at the end, so a run that
 * fails midway leaves an existing regular file as it was. The order of calls is Open, then Write
 * and WriteHole as needed, then Finish, then Commit; without a successful Commit the destructor
 * deletes the temporary file. Open decides between two routes: a regular target gets its temporary
 * file in its own directory and is replaced by link or rename, while standard output, a character
 * device or a FIFO gets a copy of the finished bytes. Advisory locks keep concurrent runs off each
 * other's temporary files and edits.
 */
#include "tools/common/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "tools/common/PathParts.h"

namespace tarntools {

namespace {

// Read once before any thread starts: umask() can only be read by setting it.
const mode_t kUmask = [] {
    // The value is used by Open for new files: a mask of 022 gives 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}();

// The temporary file the signal handler removes, in a tool that asked for the cleanup: it
// writes one file at a time (tarnprobe, which writes artworks from several threads, does not).
std::atomic<bool> gCleanupInstalled{false};
// An empty string means there is nothing to remove. It is a plain array because the handler cannot
// rely on std::string while the code it interrupted may be changing one.
char gTemporary[4096];
// The signals that remove it.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Uses only unlink and _exit, which are allowed in a signal handler; exit would run destructors
// and flush stdio in the middle of whatever was interrupted. The status follows the shell
// convention, so SIGINT (2) ends the run with 130.
void RemoveTemporaryAndExit(int signal) {
    if (gTemporary[0] != '\0') unlink(gTemporary);
    _exit(128 + signal);
}

// Records the path for the signal handler, or clears the record when given "". Nothing is stored
// until InstallInterruptCleanup has run, so that call has to come before Open.
void Track(const std::string& path) {
    if (!gCleanupInstalled.load(std::memory_order_relaxed)) return;
    // A path of 4095 bytes or more is recorded as empty, not cut short: a truncated path could
    // name some other file, which the handler would then delete.
    const size_t n = path.size() < sizeof(gTemporary) - 1 ? path.size() : 0;
    std::memcpy(gTemporary, path.data(), n);
    gTemporary[n] = '\0';
}

// Reads errno at the moment of the call, so no other library call may come between the failure and
// this one.
std::string Reason() { return std::strerror(errno); }

// Device and inode together identify a file, whatever path, symlink or hard link led to it; an
// inode number alone repeats across file systems.
bool Same(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
}

FileIdentity IdentityOfInfo(const struct stat& info) { return {info.st_dev, info.st_ino}; }

// Loops because write may accept only part of the data, as pipes often do. On failure errno holds
// the cause for Reason, and some of the bytes may already have gone out.
bool WriteAll(int fd, const void* bytes, size_t size) {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = write(fd, at, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A zero return does not set errno, so without this the message would show a stale
            // reason.
            if (written == 0) errno = EIO;
            return false;
        }
        at += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// ".NAME.TOOL-": the start of every temporary file a tool makes for NAME.
std::string TemporaryPrefix(const std::string& name) {
    return "." + name + "." + program_invocation_short_name + "-";
}
constexpr size_t kTemporarySuffix = 6;  // mkstemp's XXXXXX

// Removes the temporary files for `name` in `directory` that runs of this tool left behind: of
// this user, by the name's pattern, and locked by no live run.
void RemoveStaleTemporaries(const std::string& directory, const std::string& name) {
    // The length test pins the pattern down. For "a.bin" in tarnprobe the prefix
    // ".a.bin.tarnprobe-" has 17 characters, so only names of exactly 23 qualify.
    const std::string prefix = TemporaryPrefix(name);
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string found = entry->d_name;
        if (found.size() != prefix.size() + kTemporarySuffix || found.rfind(prefix, 0) != 0) {
            continue;
        }
        // O_NOFOLLOW refuses a symlink planted under a matching name, and O_NONBLOCK keeps a FIFO
        // from stalling the run.
        const int fd =
            openat(dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        // CreateTemporary holds an exclusive lock on its file, so getting the lock here means no
        // run holds it. LOCK_NB makes a busy file a skip, not a wait.
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0) {
            unlinkat(dirfd(dir), entry->d_name, 0);
        }
        close(fd);
    }
    closedir(dir);
}

const char* KindOf(mode_t mode) {
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

// Follows symlinks, so the identity is that of the file finally reached. On failure *identity is
// left untouched and errno tells why.
bool IdentityOf(const std::string& path, FileIdentity* identity) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    *identity = IdentityOfInfo(info);
    return true;
}

void InstallInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndExit;
    sigemptyset(&action.sa_mask);
    gCleanupInstalled.store(true, std::memory_order_relaxed);
    for (int signal : kCleanupSignals) sigaction(signal, &action, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);  // a write past RLIMIT_FSIZE then fails with EFBIG
}

OutputFile::~OutputFile() {
    // Closing the descriptors also releases the flock locks held through them. Standard output is
    // not closed, because mOwnStream is set only for a device or FIFO that Open opened.
    if (mFd >= 0) close(mFd);
    if (mOwnStream) close(mStream);
    if (mLocked >= 0) close(mLocked);
    // After a commit to a stream the temporary file still exists under its own name and has to go;
    // after a commit to a regular file that name is already gone.
    const bool renamed = mCommitted && mStream < 0;
    if (!mTemporary.empty() && !renamed) {
        unlink(mTemporary.c_str());
        Track("");
    }
}

// Call it once per object: the descriptors are overwritten here, not closed first. Checks run
// before the temporary file is made, so a refused output leaves nothing in the target's directory.
bool OutputFile::Open(const std::string& path, const OutputRules& rules, std::string* error) {
    mPath = path;
    mTarget = path;
    mReplace = rules.replace || rules.inPlace;
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string streamDirectory = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
    if (path == "-") {
        mStream = STDOUT_FILENO;
        return CreateTemporary(streamDirectory, "stdout", error);
    }
    if (rules.inPlace) {
        // The edit replaces the file the path leads to, not a symlink on the way.
        char* resolved = realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            *error = path + ": " + Reason();
            return false;
        }
        mTarget = resolved;
        std::free(resolved);
    }
    struct stat info {};
    if (stat(mTarget.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            *error = path + ": is a directory";
            return false;
        }
        if (!rules.inPlace && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
            // Written into, as cp does: a device or a FIFO is never replaced by a file. A FIFO
            // waits here for its reader.
            mStream = open(mTarget.c_str(), O_WRONLY | O_CLOEXEC);
            if (mStream < 0) {
                *error = path + ": " + Reason();
                return false;
            }
            mOwnStream = true;
            return CreateTemporary(streamDirectory, BaseNameOf(mTarget), error);
        }
        if (!S_ISREG(info.st_mode)) {
            *error = path + ": is " + KindOf(info.st_mode) + ": not written";
            return false;
        }
        // The branch below relies on errno from the stat above. A missing target is fine for a new
        // output, but an edit needs an existing file.
        if (!CheckExisting(info, rules, error)) return false;
    } else if (errno != ENOENT || rules.inPlace) {
        *error = path + ": " + Reason();
        return false;
    }
    // Must precede KeepModeAndOwner, which applies the mode and owner that Lock stores in
    // mOriginal.
    if (rules.inPlace && !Lock(rules, error)) return false;
    // The target's own directory is used because link and rename cannot cross file systems.
    if (!CreateTemporary(DirectoryOf(mTarget), BaseNameOf(mTarget), error)) return false;
    if (rules.inPlace) return KeepModeAndOwner(error);
    // mkstemp makes the file 0600; a new output gets what an ordinary creation would give.
    if (fchmod(mFd, 0666 & ~kUmask) != 0) {
        *error = mTemporary + ": " + Reason();
        return false;
    }
    return true;
}

bool OutputFile::CheckExisting(const struct stat& info, const OutputRules& rules,
                               std::string* error) {
    const FileIdentity existing = IdentityOfInfo(info);
    const auto same = [&](const FileIdentity& input) { return Same(input, existing); };
    // An in-place edit is the one case where the target may also be an input. The file must still
    // be the one named by rules.edited, or the ordinary refusals below apply.
    const bool edited = rules.inPlace && Same(existing, rules.edited);
    bool isInput = std::any_of(rules.inputs.begin(), rules.inputs.end(), same);
    if (rules.moreInputs != nullptr) {
        isInput = isInput || std::any_of(rules.moreInputs->begin(), rules.moreInputs->end(), same);
    }
    if (isInput && !edited) {
        *error = mPath + ": is an input of this run: not written over" + rules.inputHint;
        return false;
    }
    if (!edited && !rules.replace) {
        *error = mPath + ": exists (use --force to replace it)";
        return false;
    }
    // The mode bits are tested as well as access, since access grants root write permission even
    // on a 0444 file.
    if (edited && !rules.replace &&
        ((info.st_mode & 0222) == 0 || access(mTarget.c_str(), W_OK) != 0)) {
        *error = mPath + ": is read-only (--force edits it anyway)";
        return false;
    }
    return true;
}

bool OutputFile::Lock(const OutputRules& rules, std::string* error) {
    // Read access is enough for flock, so a file without write permission can still be edited when
    // forced.
    mLocked = open(mTarget.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (mLocked < 0) {
        *error = mPath + ": " + Reason();
        return false;
    }
    if (flock(mLocked, LOCK_EX | LOCK_NB) != 0) {
        *error = errno == EWOULDBLOCK
                     ? mPath +
                           ": another run is editing it; nothing written (try again once "
                           "that one ends)"
                     : mPath + ": cannot lock it for the edit: " + Reason();
        return false;
    }
    // Compared after the lock is held: a run that finished just before may have renamed a new file
    // into place, and the contents read earlier would then be out of date.
    struct stat info {};
    if (fstat(mLocked, &info) != 0 || !Same(IdentityOfInfo(info), rules.edited)) {
        *error = mPath + ": was replaced while it was read (by another edit?); nothing written";
        return false;
    }
    // The mask 07777 keeps the permission, set-ID and sticky bits and drops the file type.
    mOriginal = {static_cast<mode_t>(info.st_mode & 07777), info.st_uid, info.st_gid};
    if (info.st_nlink > 1) {
        mWarnings.push_back(mPath + " has " + std::to_string(info.st_nlink) +
                            " hard links: the edit gives this name a new file, and the other "
                            "names keep the old contents");
    }
    return true;
}

bool OutputFile::CreateTemporary(const std::string& directory, const std::string& name,
                                 std::string* error) {
    RemoveStaleTemporaries(directory, name);
    std::string pattern = directory + "/" + TemporaryPrefix(name) + "XXXXXX";
    // The cleanup signals wait while the file is made and recorded: one that came between the
    // two would leave the file behind.
    sigset_t held;
    sigset_t previous;
    sigemptyset(&held);
    for (int signal : kCleanupSignals) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &previous);
    mFd = mkostemp(pattern.data(), O_CLOEXEC);
    // Saved because sigprocmask may change errno before the message is built.
    const int created = errno;
    if (mFd >= 0) Track(pattern);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (mFd < 0) {
        errno = created;
        *error = "cannot create a temporary file in " + directory + ": " + Reason();
        return false;
    }
    mTemporary = pattern;
    // Held while this run lives: another run removes only the temporary files nobody holds.
    flock(mFd, LOCK_EX);
    return true;
}

bool OutputFile::KeepModeAndOwner(std::string* error) {
    struct stat made {};
    if (fstat(mFd, &made) != 0) {
        *error = mTemporary + ": " + Reason();
        return false;
    }
    // fchown is skipped when nothing differs, so an ordinary user editing their own file usually
    // needs no privilege.
    if ((made.st_uid != mOriginal.owner || made.st_gid != mOriginal.group) &&
        fchown(mFd, mOriginal.owner, mOriginal.group) != 0) {
        *error = mPath + ": cannot keep its owner (user " + std::to_string(mOriginal.owner) +
                 ", group " + std::to_string(mOriginal.group) + "): " + Reason() +
                 "; nothing written";
        return false;
    }
    // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
    if (fchmod(mFd, mOriginal.mode) != 0) {
        *error = mTemporary + ": " + Reason();
        return false;
    }
    return true;
}

bool OutputFile::Write(const void* data, size_t size, std::string* error) {
    mEndsInHole = false;
    if (!WriteAll(mFd, data, size)) {
        *error = "cannot write " + (mPath == "-" ? std::string("to standard output") : mPath) +
                 ": " + Reason();
        return false;
    }
    mWritten += size;
    return true;
}

// Moves the offset without writing, so the skipped range reads as zeros. The file does not grow
// until something is written beyond it, which is why Finish is needed after a trailing hole.
bool OutputFile::WriteHole(uint64_t size, std::string* error) {
    if (lseek(mFd, static_cast<off_t>(size), SEEK_CUR) < 0) {
        *error = "cannot write " + mPath + ": " + Reason();
        return false;
    }
    mWritten += size;
    mEndsInHole = size > 0;
    return true;
}

bool OutputFile::Finish(std::string* error) {
    // After 100 bytes and a hole of 4096 the file is still 100 bytes long while mWritten is 4196;
    // ftruncate extends it. The fsync puts the contents on disk before Commit gives them the final
    // name.
    if ((mEndsInHole && ftruncate(mFd, static_cast<off_t>(mWritten)) != 0) || fsync(mFd) != 0) {
        *error = "cannot write " + mPath + ": " + Reason();
        return false;
    }
    return true;
}

// Reads by position from 0, so the write offset of mFd does not matter. Holes come back as zeros
// and are sent as real bytes, giving the stream mWritten bytes in total.
bool OutputFile::CopyIntoStream(std::string* error) {
    std::vector<char> buffer(1 << 20);
    const std::string name = mPath == "-" ? "standard output" : mPath;
    for (uint64_t at = 0; at < mWritten;) {
        const ssize_t n = pread(mFd, buffer.data(), buffer.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = "cannot read back " + mTemporary + ": " +
                     (n < 0 ? Reason() : std::string("it ended early"));
            return false;
        }
        if (!WriteAll(mStream, buffer.data(), static_cast<size_t>(n))) {
            *error =
                "cannot write " + (mPath == "-" ? "to standard output" : mPath) + ": " + Reason();
            return false;
        }
        at += static_cast<uint64_t>(n);
    }
    return true;
}

bool OutputFile::Commit(std::string* error) {
    if (mStream >= 0) {
        if (!CopyIntoStream(error)) return false;
        mCommitted = true;
        return true;  // the destructor removes the temporary file
    }
    if (!mReplace) {
        // A file that appeared under the name meanwhile is kept: link fails on it.
        int placed = link(mTemporary.c_str(), mTarget.c_str());
        if (placed != 0 && (errno == EPERM || errno == ENOTSUP)) {
            // A file system without hard links: check, then rename.
            FileIdentity existing;
            // The comma expression makes a found target look like a failed link with EEXIST, so
            // both routes share the error handling below.
            placed = IdentityOf(mTarget, &existing) ? (errno = EEXIST, -1)
                                                    : rename(mTemporary.c_str(), mTarget.c_str());
        }
        if (placed != 0) {
            *error = errno == EEXIST ? mPath + ": exists (use --force to replace it)"
                                     : "cannot write " + mPath + ": " + Reason();
            return false;
        }
        // After link the file has two names and this drops the temporary one. After the fallback
        // rename that name is already gone and the call does nothing.
        unlink(mTemporary.c_str());
    } else {
        if (mLocked >= 0) {
            // The lock keeps other runs of the tools away, not other programs.
            struct stat locked {};
            FileIdentity now;
            if (fstat(mLocked, &locked) != 0 || !IdentityOf(mTarget, &now) ||
                !Same(now, IdentityOfInfo(locked))) {
                *error = mPath +
                         ": was replaced by another program during the edit; nothing "
                         "written";
                return false;
            }
        }
        // rename swaps the name in one step, so a reader opening the path finds either the old
        // file or the new one.
        if (rename(mTemporary.c_str(), mTarget.c_str()) != 0) {
            *error = "cannot rename the finished file to " + mPath + ": " + Reason();
            return false;
        }
    }
    mCommitted = true;
    // Cleared so that a later signal does not act on a name this object no longer owns.
    Track("");
    // The rename itself reaches the disk with its directory.
    const int directory = open(DirectoryOf(mTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The output is already in place by now, so trouble syncing the directory does not turn the
    // commit into a failure.
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return true;
}

bool WriteFileSafely(const std::string& path, const void* bytes, size_t size,
                     const OutputRules& rules, std::string* error) {
    OutputFile out;
    // The chain stops at the first failure, whose message stays in *error, and the destructor of
    // out then removes the temporary file.
    return out.Open(path, rules, error) && out.Write(bytes, size, error) && out.Finish(error) &&
           out.Commit(error);
}

}  // namespace tarntools
