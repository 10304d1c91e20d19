// tarnprobe's batch: reports come out in input order while the workers stay a bounded number
// of files ahead of the printer, and a printer that stops ends the batch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/tarnprobe/Batch.h"

namespace tarnprobe {
namespace {

TEST(TarnprobeBatch, WorkersStayWithinTheWindowAheadOfASlowPrinter) {
    for (const unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        const size_t count = 2 * BatchWindow(threads) + 200;
        std::atomic<size_t> printed{0};
        std::atomic<size_t> furthestAhead{0};
        std::vector<size_t> order;
        RunBatch(
            threads, [&](size_t i) { return i < count; },
            [&](size_t i) {
                const size_t ahead = i - std::min(i, printed.load());
                size_t seen = furthestAhead.load();
                while (ahead > seen && !furthestAhead.compare_exchange_weak(seen, ahead)) {
                }
                BatchItem item;
                item.output = std::to_string(i);
                return item;
            },
            [&](size_t i, BatchItem& item) {
                EXPECT_EQ(item.output, std::to_string(i));
                order.push_back(i);
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                ++printed;
                return true;
            });
        ASSERT_EQ(order.size(), count);
        for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
        EXPECT_LE(furthestAhead.load(), BatchWindow(threads))
            << "the workers ran ahead of the printer";
    }
}

TEST(TarnprobeBatch, LargeReportsHoldTheWorkersBackSooner) {
    constexpr size_t kReport = 4 << 20;  // 4 MiB each: four fill the 16 MiB the batch holds
    constexpr unsigned kThreads = 8;
    std::atomic<size_t> printed{0};
    std::atomic<size_t> furthestAhead{0};
    RunBatch(
        kThreads, [](size_t i) { return i < 60; },
        [&](size_t i) {
            const size_t ahead = i - std::min(i, printed.load());
            size_t seen = furthestAhead.load();
            while (ahead > seen && !furthestAhead.compare_exchange_weak(seen, ahead)) {
            }
            BatchItem item;
            item.output.assign(kReport, 'r');
            return item;
        },
        [&](size_t, BatchItem&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++printed;
            return true;
        });
    // Four waiting, one per thread in the making, and the one being printed.
    EXPECT_LE(furthestAhead.load(), 4u + kThreads + 1u);
}

TEST(TarnprobeBatch, APrinterThatFailsStopsTheBatch) {
    std::atomic<size_t> probed{0};
    size_t printed = 0;
    RunBatch(
        4, [](size_t i) { return i < 10000; },
        [&](size_t) {
            ++probed;
            return BatchItem();
        },
        [&](size_t i, BatchItem&) {
            ++printed;
            return i < 9;  // the tenth report cannot be written
        });
    EXPECT_EQ(printed, 10u);
    EXPECT_LE(probed.load(), 10u + BatchWindow(4))
        << "files went on being probed after the failure";
}

}  // namespace
}  // namespace tarnprobe
