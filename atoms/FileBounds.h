// Declared sizes are checked against the file before they drive an allocation.
#pragma once

#include <cstdint>

#include "base/TarnFile.h"

namespace TARN {

// True when the file still holds `count` bytes after the current position. Reads are not
// limited to a descriptor window, so the bound is where the underlying file ends (the data
// source's size when that cannot be told): a field that runs past the window's end is read
// as it is without the window.
inline bool FileHolds(TarnFile* file, uint64_t count) {
    const int64_t position = file->Tell();
    int64_t end = file->GetFileEnd();
    if (end < 0) end = file->GetFileSize();
    if (position < 0 || end < position) return false;
    return count <= static_cast<uint64_t>(end - position);
}

}  // namespace TARN
