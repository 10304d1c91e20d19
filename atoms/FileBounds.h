// Declared sizes are checked against the file before they drive an allocation.
#pragma once

#include <cstdint>

#include "base/TarnFile.h"

namespace TARN {

// True when the data source still holds `count` bytes after the current position.
inline bool FileHolds(TarnFile* file, uint64_t count) {
    const int64_t position = file->Tell();
    const int64_t size = file->GetFileSize();
    if (position < 0 || size < position) return false;
    return count <= static_cast<uint64_t>(size - position);
}

}  // namespace TARN
