// Paths from Python as the system takes them, and system errors as Python's OSError.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace tarnpython {

// A str (surrogate escapes included), bytes or os.PathLike, encoded as os.fsencode does: the
// bytes the system calls take. Raises ValueError for an embedded NUL, which would cut the path
// short, and TypeError for anything else.
std::string FsPath(const pybind11::handle& path);

// Raises the OSError subclass of `error` (FileNotFoundError, IsADirectoryError, ...) with
// `error` as its errno and `path` as its filename.
[[noreturn]] void RaiseOSError(int error, const pybind11::handle& path);

// Raises the OSError subclass of `error` for the descriptor `fd`.
[[noreturn]] void RaiseOSErrorForDescriptor(int error, int fd);

}  // namespace tarnpython
