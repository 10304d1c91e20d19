// The directory and the last name of a path, as the tools place files beside others.
#pragma once

#include <string>

namespace tarntools {

// "a/b/c" -> "a/b"; "c" -> "."; "/c" -> "/".
inline std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "a/b/c" -> "c".
inline std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace tarntools
