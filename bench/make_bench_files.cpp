// make_bench_files DIR [--batch N]: writes DIR/large.tarn (a two-hour movie), DIR/small.tarn
// (a typical clip), DIR/records-65535.tarn (the movie with 65,535 text records), the scaling
// files DIR/scale/*.tarn, and with --batch N copies of the clip under DIR/batch/ for the
// batch runs.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/BenchFiles.h"

namespace {

using TARN::bench::BenchFileSpec;

bool Write(const BenchFileSpec& layout, const std::string& path) {
    if (TARN::bench::WriteBenchFile(layout, path)) return true;
    std::fprintf(stderr, "make_bench_files: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const bool usable =
        (argc == 2 || (argc == 4 && std::strcmp(argv[2], "--batch") == 0)) && argv[1][0] != '-';
    if (!usable) {
        std::fprintf(stderr, "usage: make_bench_files DIR [--batch N]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long batch = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 0;
    mkdir(dir.c_str(), 0755);
    if (!Write(TARN::bench::LargeMovie(), dir + "/large.tarn")) return 1;
    if (!Write(TARN::bench::TypicalClip(), dir + "/small.tarn")) return 1;

    // The large movie with shorter sample tables and smaller media data, the same headers.
    mkdir((dir + "/scale").c_str(), 0755);
    for (uint32_t seconds : {60u, 900u, 7200u}) {
        BenchFileSpec layout = TARN::bench::LargeMovie();
        layout.seconds = seconds;
        layout.mediaDataBytes = 0;
        if (!Write(layout, dir + "/scale/seconds-" + std::to_string(seconds) + ".tarn")) return 1;
    }
    // The most records one MTDT atom can count, for listing every record.
    BenchFileSpec records = TARN::bench::LargeMovie();
    records.seconds = 60;
    records.icons = 0;
    records.records = 65535;
    if (!Write(records, dir + "/records-65535.tarn")) return 1;
    if (batch > 0) {
        mkdir((dir + "/batch").c_str(), 0755);
        for (long i = 0; i < batch; ++i) {
            char name[48];
            std::snprintf(name, sizeof name, "/batch/clip-%05ld.tarn", i);
            if (!Write(TARN::bench::TypicalClip(), dir + name)) return 1;
        }
    }
    return 0;
}
