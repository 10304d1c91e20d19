// Realistic Tarn files for the benchmarks: a movie with full sample tables, audio tracks in
// several languages, movie metadata records, PNG icons, and a sparse media data atom.
//
//   BenchFileSpec layout = LargeMovie();
//   WriteBenchFile(layout, "/tmp/large.tarn");
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TARN {
namespace bench {

struct BenchFileSpec {
    uint32_t seconds = 7200;      // drives the sample tables: 25 video frames, 46.875 AAC
                                  // frames a second
    uint32_t audioTracks = 7;     // after the one video track; 2 and 6 channels in turn
    uint32_t trackLanguages = 4;  // the audio tracks' languages, in turn
    uint32_t records = 500;       // movie-level text records
    uint32_t recordLanguages = 10;
    uint32_t icons = 30;  // PNG icons, 64 x 64 up to largestIcon (one icon: that size)
    uint32_t largestIcon = 1024;
    uint64_t mediaDataBytes = 0xFFFFFFFFull;  // the whole mdat atom, header included; sparse
};

// The two-hour movie of the benchmarks.
BenchFileSpec LargeMovie();
// A short clip with a stereo track, a few records and one icon: the files of the batch runs.
BenchFileSpec TypicalClip();

// The type numbers of the movie's text records, in file order, each once.
std::vector<uint32_t> RecordTypes(const BenchFileSpec& layout);

// Writes ftyp, PROF, moov (mvhd, the tracks with their sample tables and USMT, the movie USMT),
// MTSD, then the mdat header; the file is extended to its full size without writing the
// media data. False on any error.
bool WriteBenchFile(const BenchFileSpec& layout, const std::string& path);

}  // namespace bench
}  // namespace TARN
