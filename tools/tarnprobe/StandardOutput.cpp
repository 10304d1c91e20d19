/*
 * Sends two strings to standard output through writev, going on after partial writes, and keeps
 * the first error, which makes each later Write return false at once.
 */
#include "tools/tarnprobe/StandardOutput.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarnprobe {

bool StandardOutput::Write(const std::string& first, const std::string& second) {
    if (!mError.empty()) return false;
    iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                      {const_cast<char*>(second.data()), second.size()}};
    iovec* part = parts;
    int left = 2;
    while (left > 0) {
        // An empty string, or one already written in full, is passed over without a system call.
        if (part->iov_len == 0) {
            ++part;
            --left;
            continue;
        }
        const ssize_t written = writev(STDOUT_FILENO, part, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            mClosed = errno == EPIPE;
            mError = std::strerror(errno);
            return false;
        }
        // With parts of 5 and 10 bytes and 8 written, the first is used up and 7 bytes of the
        // second remain.
        for (size_t done = static_cast<size_t>(written); done > 0;) {
            const size_t step = std::min(done, part->iov_len);
            part->iov_base = static_cast<char*>(part->iov_base) + step;
            part->iov_len -= step;
            done -= step;
            if (part->iov_len == 0 && done > 0) {
                ++part;
                --left;
            }
        }
    }
    return true;
}

}  // namespace tarnprobe
