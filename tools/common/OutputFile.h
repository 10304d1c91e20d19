// Writing the files the tools produce without ever leaving half of one: the bytes go to a
// temporary file in the same directory, which is renamed to the final name once complete.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tarntools {

// A file an output must never replace (an input of the same run), by device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// The identity of `path`'s file; false when it does not exist or cannot be looked at.
bool IdentityOf(const std::string& path, FileIdentity* identity);

struct WriteRules {
    bool replace = false;               // replace an existing file of that name
    std::vector<FileIdentity> protect;  // never write over these
    const std::vector<FileIdentity>* alsoProtect = nullptr;  // nor over these, when set
};

// Writes `size` bytes to `path` through a temporary file and a rename. False with a reason
// ("... : No space left on device") in `error` when the file could not be written, when it
// exists and `rules.replace` is false, or when it is one of the protected files; then nothing
// of the attempt is left behind.
bool WriteFileSafely(const std::string& path, const void* bytes, size_t size,
                     const WriteRules& rules, std::string* error);

}  // namespace tarntools
