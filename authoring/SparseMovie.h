// An MP4 movie whose media is a hole: ftyp, an mdat of any size in the 64-bit form, then a moov
// whose one track has chunks spread across the mdat. Files of many GiB cost a few KiB of disk,
// for tests and benchmarks of tools that carry media through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TARN {

struct SparseMovie {
    uint64_t mediaBytes = uint64_t{5} << 30;  // the mdat's payload
    uint32_t chunks = 64;                     // of one byte each, the last at the end
};

// Writes the file; false on any error. `chunkOffsets` receives the stco entries written.
bool WriteSparseMovie(const std::string& path, const SparseMovie& plan,
                      std::vector<uint64_t>* chunkOffsets = nullptr);

}  // namespace TARN
