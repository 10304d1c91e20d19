/*
 * Writes a complete file under a temporary name in the target's directory, then renames or links
 * it into place, so a failed write leaves the existing target as it was. Before that, the target
 * is compared with the run's inputs by device and inode, which also catches an input reached under
 * another name. System errors travel in errno until they are turned into the message.
 */
#include "tools/common/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/common/PathParts.h"

namespace tarntools {

namespace {

// Read once before any thread starts: umask() can only be read by setting it.
const mode_t kUmask = [] {
    // The second call restores the mask that the first one returned. With a mask of 022 the output
    // mode becomes 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}();

// Reads errno, so no call that may change it can come between the failure and this.
std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteAll(int fd, const void* bytes, size_t size) {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = write(fd, at, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for the message.
            if (written == 0) errno = EIO;
            return false;
        }
        at += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

bool IdentityOf(const std::string& path, FileIdentity* identity) {
    struct stat info;
    // stat follows symbolic links, so a link to an input has that input's identity.
    if (stat(path.c_str(), &info) != 0) return false;
    identity->device = info.st_dev;
    identity->inode = info.st_ino;
    return true;
}

bool WriteFileSafely(const std::string& path, const void* bytes, size_t size,
                     const WriteRules& rules, std::string* error) {
    FileIdentity existing;
    if (IdentityOf(path, &existing)) {
        const auto same = [&](const FileIdentity& input) {
            return input.device == existing.device && input.inode == existing.inode;
        };
        // Tested before rules.replace, so permission to replace does not extend to inputs.
        bool protectedFile = std::any_of(rules.protect.begin(), rules.protect.end(), same);
        if (rules.alsoProtect != nullptr) {
            protectedFile = protectedFile ||
                            std::any_of(rules.alsoProtect->begin(), rules.alsoProtect->end(), same);
        }
        if (protectedFile) {
            *error = path + ": is an input of this run: not written over";
            return false;
        }
        if (!rules.replace) {
            *error = path + ": exists (--force replaces it)";
            return false;
        }
    }
    // The same directory keeps rename and link within one file system; mkstemp needs the six X at
    // the end.
    std::string temporary = DirectoryOf(path) + "/." + BaseNameOf(path) + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *error = Reason(path);
        return false;
    }
    // mkstemp makes the file 0600; the output gets what an ordinary creation would give.
    bool ok = WriteAll(fd, bytes, size) && fchmod(fd, 0666 & ~kUmask) == 0;
    // The close and unlink below may overwrite errno, so the first failure's code is kept here.
    int saved = errno;
    // Some file systems report a failed write only at close.
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok) {
        // Without replacing, a file that appeared meanwhile is kept: link fails on it.
        int placed = rules.replace ? rename(temporary.c_str(), path.c_str())
                                   : link(temporary.c_str(), path.c_str());
        // EEXIST is not among these codes, so a file that has appeared remains a failure.
        if (placed != 0 && !rules.replace && (errno == EPERM || errno == ENOTSUP)) {
            // A file system without hard links: check, then rename.
            placed = IdentityOf(path, &existing) ? (errno = EEXIST, -1)
                                                 : rename(temporary.c_str(), path.c_str());
        }
        if (placed != 0) {
            ok = false;
            saved = errno;
        }
    }
    // After a successful link the temporary name is a second name for the output and has to go;
    // after a replacing rename it no longer exists.
    if (!ok || !rules.replace) unlink(temporary.c_str());
    if (!ok) {
        errno = saved;
        *error = saved == EEXIST ? path + ": exists (--force replaces it)" : Reason(path);
    }
    return ok;
}

}  // namespace tarntools
