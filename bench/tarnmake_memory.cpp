// Peak memory of `tarnmake --media` on sparse movies of several GiB: the media is streamed, so
// the peak should follow the moov and the artworks, not the media.
//
//   tarnmake_memory build/bench/tools/tarnmake /tmp/tarnmake-memory
//
// Prints one line per run: media size, moov size, artwork bytes, layout, tarnmake's peak RSS
// (measured by GNU time, /usr/bin/time).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarnmake_memory TARNMAKE DIR\n");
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
