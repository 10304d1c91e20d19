// Declared sizes are checked against the file before they drive an allocation.
#pragma once

#include <cstdint>

#include "base/TarnFile.h"

namespace TARN {

// Where the file ends, counted from the data source's start. Reads are not limited to a
// descriptor window, so this is where the underlying file ends (the data source's size when
// that cannot be told): a field that runs past the window's end is read as without the window.
inline int64_t FileEndOf(TarnFile* file) {
    const int64_t end = file->GetFileEnd();
    return end >= 0 ? end : file->GetFileSize();
}

// True when the file still holds `count` bytes after the current position.
inline bool FileHolds(TarnFile* file, uint64_t count) {
    const int64_t position = file->Tell();
    const int64_t end = FileEndOf(file);
    if (position < 0 || end < position) return false;
    return count <= static_cast<uint64_t>(end - position);
}

}  // namespace TARN
