// Peak memory of `tarnmake --media` on sparse movies of several GiB: the media is streamed, so
// the peak should follow the moov and the artworks, not the media. With `moov`, on hostile
// moovs instead: 64 MiB of 8-byte atoms, and a sparse one of 1000 MiB, against the moov's size.
//
//   tarnmake_memory build/bench/tools/tarnmake /tmp/tarnmake-memory [moov]
//
// Prints one line per run: media size, moov size, artwork bytes, layout, tarnmake's peak RSS
// (measured by GNU time, /usr/bin/time).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "authoring/SparseMovie.h"

extern char** environ;

namespace {

// The peak RSS of tarnmake alone, as GNU time reports it: a process this one starts would
// inherit this process's high-water mark in its ru_maxrss.
long PeakKiB(const std::vector<std::string>& tarnmakeArgs, const std::string& report) {
    std::vector<std::string> args{"/usr/bin/time", "-f", "%M", "-o", report};
    args.insert(args.end(), tarnmakeArgs.begin(), tarnmakeArgs.end());
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return -1;
    }
    long peak = -1;
    FILE* f = std::fopen(report.c_str(), "r");
    if (f != nullptr && std::fscanf(f, "%ld", &peak) != 1) peak = -1;
    if (f != nullptr) std::fclose(f);
    return peak;
}

uint64_t FileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// A small movie whose moov gains `extra` bytes of children: 8-byte "free" atoms, or one "free"
// atom whose payload is a hole (`sparse`).
bool WriteHostileMoov(const std::string& path, uint64_t extra, bool sparse) {
    TARN::SparseMovie plan;
    plan.mediaBytes = 1 << 20;
    plan.chunks = 16;
    if (!TARN::WriteSparseMovie(path, plan)) return false;
    const uint64_t moovAt = 40 + plan.mediaBytes;  // after ftyp and the mdat, as written
    const uint64_t moovSize = FileSize(path) - moovAt;
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const uint64_t total = moovSize + extra;
    const uint8_t size[4] = {static_cast<uint8_t>(total >> 24), static_cast<uint8_t>(total >> 16),
                             static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total)};
    bool ok = pwrite(fd, size, 4, static_cast<off_t>(moovAt)) == 4;
    if (sparse) {
        const uint8_t free[8] = {static_cast<uint8_t>(extra >> 24),
                                 static_cast<uint8_t>(extra >> 16),
                                 static_cast<uint8_t>(extra >> 8),
                                 static_cast<uint8_t>(extra),
                                 'f',
                                 'r',
                                 'e',
                                 'e'};
        ok = ok && pwrite(fd, free, 8, static_cast<off_t>(moovAt + moovSize)) == 8 &&
             ftruncate(fd, static_cast<off_t>(moovAt + total)) == 0;
    } else {
        std::vector<uint8_t> atoms(static_cast<size_t>(extra));
        for (size_t at = 0; at + 8 <= atoms.size(); at += 8) {
            const uint8_t free[8] = {0, 0, 0, 8, 'f', 'r', 'e', 'e'};
            std::copy(free, free + 8, atoms.begin() + static_cast<long>(at));
        }
        ok = ok && pwrite(fd, atoms.data(), atoms.size(), static_cast<off_t>(moovAt + moovSize)) ==
                       static_cast<ssize_t>(atoms.size());
    }
    return close(fd) == 0 && ok;
}

int HostileMoovs(const std::string& tarnmake, const std::string& dir, const std::string& manifest) {
    std::printf("%-28s %10s %14s %8s\n", "moov", "moov MiB", "peak RSS KiB", "ratio");
    struct Case {
        const char* name;
        uint64_t extra;
        bool sparse;
    };
    const Case cases[] = {{"8-byte atoms", uint64_t{64} << 20, false},
                          {"sparse", uint64_t{1000} << 20, true}};
    for (const Case& c : cases) {
        const std::string in = dir + "/hostile.mp4";
        if (!WriteHostileMoov(in, c.extra, c.sparse)) return 1;
        const uint64_t moov = FileSize(in) - 40 - (1 << 20);
        const long peak =
            PeakKiB({tarnmake, manifest, "--media", in, "-o", dir + "/out.mp4", "--force"},
                    dir + "/time.txt");
        std::printf("%-28s %10.1f %14ld %8.2f\n", c.name, static_cast<double>(moov) / (1 << 20),
                    peak, static_cast<double>(peak) * 1024.0 / static_cast<double>(moov));
        std::fflush(stdout);
        unlink(in.c_str());
    }
    unlink((dir + "/out.mp4").c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "moov")) {
        std::fprintf(stderr, "usage: tarnmake_memory TARNMAKE DIR [moov]\n");
        return 2;
    }
    const std::string tarnmake = argv[1];
    const std::string dir = argv[2];
    mkdir(dir.c_str(), 0755);
    const std::string out = dir + "/out.mp4";

    // Artworks of 0 and 16 MiB (bytes a device will not decode: only their size matters here).
    const std::string art = dir + "/art.bin";
    {
        std::vector<char> bytes(16 << 20, 'x');
        FILE* f = std::fopen(art.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const std::string noArt = dir + "/plain.json";
    const std::string withArt = dir + "/art.json";
    FILE* m = std::fopen(noArt.c_str(), "w");
    std::fputs(R"({"title": "Large"})", m);
    std::fclose(m);
    if (argc == 4) return HostileMoovs(tarnmake, dir, noArt);
    m = std::fopen(withArt.c_str(), "w");
    std::fprintf(m, R"({"title": "Large", "icons": [{"artworks": ["%s"]}]})", art.c_str());
    std::fclose(m);

    std::printf("%10s %10s %10s %-12s %12s\n", "media GiB", "moov KiB", "art MiB", "layout",
                "peak RSS KiB");
    for (const uint64_t gib : {1ull, 5ull, 17ull}) {
        for (const uint32_t chunks : {64u, 400000u}) {
            TARN::SparseMovie plan;
            plan.mediaBytes = gib << 30;
            plan.chunks = chunks;
            const std::string in = dir + "/in.mp4";
            if (!TARN::WriteSparseMovie(in, plan)) return 1;
            const uint64_t moov = FileSize(in) - plan.mediaBytes - 40;
            for (const bool artworks : {false, true}) {
                for (const bool faststart : {false, true}) {
                    std::vector<std::string> args{
                        tarnmake, artworks ? withArt : noArt, "--media", in, "-o", out, "--force"};
                    if (faststart) args.push_back("--faststart");
                    const long peak = PeakKiB(args, dir + "/time.txt");
                    std::printf("%10llu %10llu %10d %-12s %12ld\n",
                                static_cast<unsigned long long>(gib),
                                static_cast<unsigned long long>(moov >> 10), artworks ? 16 : 0,
                                faststart ? "faststart" : "moov-at-end", peak);
                    std::fflush(stdout);
                }
            }
            unlink(in.c_str());
        }
    }
    unlink(out.c_str());
    return 0;
}
