// Files written by real muxers (Debian's ffmpeg and GStreamer) at test time, what ffprobe says
// of them, and the Tarn atoms added to them the way a Tarn writer would. Files go to a
// ScratchDir (TestSupport.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TARN::test {

using Bytes = std::vector<uint8_t>;

bool HaveCommand(const char* command);

// Runs `command` (a shell command line that writes `output`) and reads the file it wrote;
// empty when the command failed.
Bytes RunMuxer(const std::string& command, const std::string& output);

// What ffprobe reports of a file.
struct ProbedStream {
    std::string type;      // "audio", "video"
    std::string language;  // "und" when the stream has no language tag
    int channels = 0;      // audio only
    int sampleRate = 0;    // audio only
};
struct Probed {
    bool ok = false;
    double duration = -1;  // of the format, in seconds
    std::vector<ProbedStream> streams;
};
Probed Probe(const std::string& path);

// One top-level atom of a file.
struct TopAtom {
    std::string type;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t header = 8;  // 16 for the 64-bit form
};
std::vector<TopAtom> TopLevelAtoms(const Bytes& file);

// The file with a PROF atom appended at the top level: nothing the muxer wrote moves.
Bytes WithProf(const Bytes& file);

// The file with the user metadata the track property and filter queries need: a movie USMT
// with `title`, and in each trak a USMT with a track property record of kind 1. The moov is
// moved to the end of the file with them (its old place becomes a free atom of its size, so
// no chunk or fragment offset moves), followed by a PROF atom.
Bytes WithTrackMetadata(const Bytes& file, const std::string& title);

}  // namespace TARN::test
