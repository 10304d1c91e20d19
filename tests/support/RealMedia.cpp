/*
 * Runs muxer commands and ffprobe through the shell, then reads and edits the atoms of media files
 * in memory. The command helpers go by exit status: a failing process yields an empty or default
 * value, not an exception. One walker splits bytes into sibling atoms, and the metadata rewrite
 * uses it twice, on the file to find moov and on the moov payload to find its children.
 */
#include "tests/support/RealMedia.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "authoring/TarnAtomWriter.h"
#include "authoring/TarnWriter.h"
#include "tests/support/TestSupport.h"

namespace TARN::test {

bool HaveCommand(const char* command) {
    const std::string probe = std::string("command -v ") + command + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

namespace {

// Collects standard output only. A non-zero exit drops whatever was read, so partial output can't
// pass for a full answer.
std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> chunk;
    size_t got = 0;
    while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), got);
    if (pclose(pipe) != 0) out.clear();
    return out;
}

// Joins bytes most significant first: 00 00 01 08 gives 264. The range isn't checked here, so the
// caller must keep at + bytes within the vector.
uint64_t Read(const Bytes& b, uint64_t at, int bytes) {
    uint64_t value = 0;
    for (uint64_t i = 0; i < static_cast<uint64_t>(bytes); ++i)
        value = value << 8 | b[static_cast<size_t>(at + i)];
    return value;
}

}  // namespace

Bytes RunMuxer(const std::string& command, const std::string& output) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return {};
    return ReadBytes(output);
}

Probed Probe(const std::string& path) {
    Probed probed;
    const std::string text = Output(
        "ffprobe -v error -show_entries "
        "stream=codec_type,channels,sample_rate:stream_tags=language:"
        "format=duration -of default=noprint_wrappers=0 '" +
        path + "'");
    std::istringstream lines(text);
    std::string line;
    bool inStream = false;
    while (std::getline(lines, line)) {
        if (line == "[STREAM]") {
            inStream = true;
            probed.streams.push_back({"", "und", 0, 0});
        } else if (line == "[/STREAM]") {
            inStream = false;
        } else if (inStream && line.rfind("codec_type=", 0) == 0) {
            probed.streams.back().type = line.substr(11);
        } else if (inStream && line.rfind("channels=", 0) == 0) {
            probed.streams.back().channels = std::atoi(line.c_str() + 9);
        } else if (inStream && line.rfind("sample_rate=", 0) == 0) {
            probed.streams.back().sampleRate = std::atoi(line.c_str() + 12);
        } else if (inStream && line.rfind("TAG:language=", 0) == 0) {
            probed.streams.back().language = line.substr(13);
        } else if (!inStream && line.rfind("duration=", 0) == 0) {
            probed.duration = std::atof(line.c_str() + 9);
            // Set only by a duration line outside a stream block, so the empty output of a failed
            // ffprobe leaves ok false.
            probed.ok = true;
        }
    }
    return probed;
}

std::vector<TopAtom> TopLevelAtoms(const Bytes& file) {
    std::vector<TopAtom> atoms;
    uint64_t at = 0;
    while (at + 8 <= file.size()) {
        TopAtom atom;
        atom.offset = at;
        atom.size = Read(file, at, 4);
        atom.type.assign(file.begin() + static_cast<long>(at) + 4,
                         file.begin() + static_cast<long>(at) + 8);
        // Size 1 announces a 64-bit size after the type. With fewer than 16 bytes left the size
        // stays 1, and the header check below ends the walk.
        if (atom.size == 1 && at + 16 <= file.size()) {
            atom.size = Read(file, at + 8, 8);
            atom.header = 16;
        } else if (atom.size == 0) {
            // Size 0 means the atom runs to the end: at offset 100 of a 260-byte file it becomes
            // 160.
            atom.size = file.size() - at;
        }
        if (atom.size < atom.header) break;
        atoms.push_back(atom);
        at += atom.size;
    }
    return atoms;
}

Bytes WithProf(const Bytes& file) {
    TarnWriter w;
    w.Bytes(file);
    WriteProf(w, ProfContents{});
    return w.Data();
}

Bytes WithTrackMetadata(const Bytes& file, const std::string& title) {
    const std::vector<TopAtom> top = TopLevelAtoms(file);
    const TopAtom* moov = nullptr;
    for (const TopAtom& atom : top) {
        if (atom.type == "moov") moov = &atom;
    }
    // The fixed offsets below assume an 8-byte header, so a moov with a 64-bit size is refused
    // like a missing one.
    if (moov == nullptr || moov->header != 8) return {};

    UserMetadata trackMetadata;
    trackMetadata.records = std::vector<MetadataRecord>{TrackPropertyRecord(1)};
    UserMetadata movieMetadata;
    movieMetadata.records = std::vector<MetadataRecord>{TextRecord(1, "eng", title)};

    TarnWriter moved;
    moved.Begin("moov");
    const Bytes payload(file.begin() + static_cast<long>(moov->offset + 8),
                        file.begin() + static_cast<long>(moov->offset + moov->size));
    for (const TopAtom& child : TopLevelAtoms(payload)) {
        const auto from = payload.begin() + static_cast<long>(child.offset);
        if (child.type == "trak") {
            // A trak is rebuilt, not copied, because its size has to cover the added USMT. The 8
            // skipped bytes are its old header.
            moved.Begin("trak").Bytes(Bytes(from + 8, from + static_cast<long>(child.size)));
            WriteUsmt(moved, trackMetadata);
            moved.End();
        } else {
            moved.Bytes(Bytes(from, from + static_cast<long>(child.size)));
        }
    }
    WriteUsmt(moved, movieMetadata);
    moved.End();

    Bytes out = file;
    const char kFree[4] = {'f', 'r', 'e', 'e'};
    // Only the type changes: for a moov at 40 with size 1000, bytes 44 to 47 are overwritten and
    // the next atom still starts at 1040.
    std::copy(kFree, kFree + 4, out.begin() + static_cast<long>(moov->offset + 4));
    TarnWriter w;
    w.Bytes(out).Append(moved);
    WriteProf(w, ProfContents{});
    return w.Data();
}

}  // namespace TARN::test
