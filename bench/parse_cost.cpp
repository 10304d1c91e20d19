// parse_cost FILE RANGES [--runs N] [--merge GAP]: what an in-process parse of FILE costs
// against the read limit, the cost of reading exactly the bytes the parse needs.
//
// The parse is what a host does: create the default retriever, setDataSource(path), the ten
// standard keys, delete. The read limit opens FILE, reads each range of RANGES (lines "start
// end", from bench/needed_ranges.sh) with one pread, and closes it: no reader of the same
// parse can make fewer calls or read fewer bytes. The two alternate, N runs each (default
// 2000); the medians, their ratio and the heap blocks of one parse are printed as JSON.
// --merge GAP joins ranges less than GAP bytes apart into one read: the regions a reader
// must visit, since reading a short gap costs less than another call.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "retriever/TarnHostHooks.h"
#include "retriever/TarnMetadataRetrieverInterface.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStandardKeys[] = {5, 7, 9, 10, 12, 16, 17, 18, 19, 22};

struct Range {
    int64_t start;
    int64_t end;
};

bool Parse(const char* path) {
    std::unique_ptr<TARN::TarnMetadataRetrieverInterface> retriever(
        TARN::TarnMetadataRetrieverInterface::create());
    if (retriever == nullptr || retriever->setDataSource(path) != 1) return false;
    for (int key : kStandardKeys) {
        const char* text = retriever->extractMetadata(key);
        asm volatile("" : : "r"(text) : "memory");
    }
    return true;
}

bool ReadRanges(const char* path, const std::vector<Range>& ranges, std::vector<char>& buffer) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    for (const Range& range : ranges) {
        const size_t count = static_cast<size_t>(range.end - range.start);
        ok = ok && pread(fd, buffer.data(), count, range.start) == static_cast<ssize_t>(count);
    }
    return close(fd) == 0 && ok;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double MicrosecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 2000;
    int64_t mergeGap = 0;
    bool usable = argc >= 3 && argc % 2 == 1;
    for (int i = 3; usable && i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0) {
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--merge") == 0) {
            mergeGap = std::max(0, std::atoi(argv[i + 1]));
        } else {
            usable = false;
        }
    }
    if (!usable) {
        std::fprintf(stderr, "usage: parse_cost FILE RANGES [--runs N] [--merge GAP]\n");
        return 2;
    }
    const char* path = argv[1];
    std::vector<Range> ranges;
    std::ifstream list(argv[2]);
    for (Range range{}; list >> range.start >> range.end;) {
        if (!ranges.empty() && range.start - ranges.back().end < mergeGap) {
            ranges.back().end = std::max(ranges.back().end, range.end);
        } else {
            ranges.push_back(range);
        }
    }
    if (ranges.empty()) {
        std::fprintf(stderr, "parse_cost: no ranges in %s\n", argv[2]);
        return 1;
    }
    int64_t bytes = 0;
    size_t largest = 0;
    for (const Range& range : ranges) {
        bytes += range.end - range.start;
        largest = std::max(largest, static_cast<size_t>(range.end - range.start));
    }
    TARN::setProperty("persist.sys.language", "en");
    std::vector<char> buffer(largest);

    // One parse to warm the caches and to count its heap blocks.
    if (!Parse(path)) {
        std::fprintf(stderr, "parse_cost: cannot parse %s\n", path);
        return 1;
    }
    const TARN::bench::AllocationCount before = TARN::bench::AllocationsSoFar();
    Parse(path);
    const TARN::bench::AllocationCount blocks = TARN::bench::AllocationsSince(before);

    std::vector<double> parse;
    std::vector<double> limit;
    for (int i = 0; i < runs; ++i) {
        Clock::time_point start = Clock::now();
        Parse(path);
        parse.push_back(MicrosecondsSince(start));
        start = Clock::now();
        if (!ReadRanges(path, ranges, buffer)) {
            std::fprintf(stderr, "parse_cost: cannot read the ranges of %s\n", path);
            return 1;
        }
        limit.push_back(MicrosecondsSince(start));
    }
    const double parseUs = Median(parse);
    const double limitUs = Median(limit);
    std::printf(
        "{\"file\": \"%s\", \"runs\": %d, \"parse_us\": %.2f, \"read_limit_us\": %.2f, "
        "\"ratio\": %.2f, \"ranges\": %zu, \"range_bytes\": %lld, \"news_per_parse\": %llu, "
        "\"mallocs_per_parse\": %llu}\n",
        path, runs, parseUs, limitUs, parseUs / limitUs, ranges.size(),
        static_cast<long long>(bytes), static_cast<unsigned long long>(blocks.news),
        static_cast<unsigned long long>(blocks.mallocs));
    return 0;
}
