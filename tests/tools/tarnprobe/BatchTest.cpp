// tarnprobe's batch: reports come out in input order while the workers stay a bounded number
// of files ahead of the printing, files may still be coming in while the first are probed, and
// a print that fails ends the batch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/tarnprobe/Batch.h"

namespace tarnprobe {
namespace {

// The largest value `value` has been raised to.
void RaiseTo(std::atomic<size_t>& furthest, size_t value) {
    size_t seen = furthest.load();
    while (value > seen && !furthest.compare_exchange_weak(seen, value)) {
    }
}

TEST(TarnprobeBatch, WorkersStayWithinTheWindowAheadOfASlowPrinter) {
    for (const unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        const size_t count = 2 * BatchWindow(threads) + 200;
        std::atomic<size_t> printed{0};
        std::atomic<size_t> furthestAhead{0};
        std::atomic<int> printing{0};
        std::atomic<int> overlapping{0};
        std::vector<size_t> order;
        RunBatch(
            threads,
            [&](size_t i, BatchItem* item) {
                if (i >= count) return false;
                RaiseTo(furthestAhead, i - std::min(i, printed.load()));
                item->output = std::to_string(i);
                return true;
            },
            [&](size_t i, BatchItem& item) {
                if (printing++ != 0) ++overlapping;
                EXPECT_EQ(item.output, std::to_string(i));
                order.push_back(i);
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                ++printed;
                --printing;
                return true;
            });
        ASSERT_EQ(order.size(), count);
        for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
        EXPECT_LE(furthestAhead.load(), BatchWindow(threads))
            << "the workers ran ahead of the printing";
        EXPECT_EQ(overlapping.load(), 0) << "two reports were printed at once";
    }
}

TEST(TarnprobeBatch, LargeReportsHoldTheWorkersBackSooner) {
    constexpr size_t kReport = 4 << 20;  // 4 MiB each: four fill the 16 MiB the batch holds
    constexpr unsigned kThreads = 8;
    std::atomic<size_t> printed{0};
    std::atomic<size_t> furthestAhead{0};
    RunBatch(
        kThreads,
        [&](size_t i, BatchItem* item) {
            if (i >= 60) return false;
            RaiseTo(furthestAhead, i - std::min(i, printed.load()));
            item->output.assign(kReport, 'r');
            return true;
        },
        [&](size_t, BatchItem&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++printed;
            return true;
        });
    EXPECT_EQ(printed.load(), 60u);
    // Four held, one per thread in the making, and the one being printed.
    EXPECT_LE(furthestAhead.load(), 4u + kThreads + 1u);
}

TEST(TarnprobeBatch, APrinterThatFailsStopsTheBatch) {
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        std::atomic<size_t> probed{0};
        size_t printed = 0;
        RunBatch(
            threads,
            [&](size_t i, BatchItem*) {
                if (i >= 10000) return false;
                ++probed;
                return true;
            },
            [&](size_t i, BatchItem&) {
                ++printed;
                return i < 9;  // the tenth report cannot be written
            });
        EXPECT_EQ(printed, 10u);
        EXPECT_LE(probed.load(), 10u + BatchWindow(threads))
            << "files went on being probed after the failure";
    }
}

// Files that become known one at a time, each only once the report before it is printed: a
// batch that waited for the end of the list before probing or printing would wait forever.
// The wait is bounded so that such a batch fails the test instead of hanging it.
class TrickleOfFiles {
  public:
    explicit TrickleOfFiles(size_t count) : mCount(count), mAsked(count + 64) {}

    bool Probe(size_t i, BatchItem* item) {
        ++mAsked[std::min(i, mAsked.size() - 1)];
        std::unique_lock<std::mutex> hold(mLock);
        const size_t needed = std::min(i, mCount);
        if (!mTurn.wait_for(hold, std::chrono::seconds(10), [&] { return mPrinted >= needed; })) {
            mStalled = true;
            return false;
        }
        if (i >= mCount) return false;
        item->output = std::to_string(i);
        return true;
    }

    bool Print(size_t i, const BatchItem& item) {
        EXPECT_EQ(item.output, std::to_string(i));
        {
            std::lock_guard<std::mutex> hold(mLock);
            EXPECT_EQ(i, mPrinted);
            ++mPrinted;
        }
        mTurn.notify_all();
        return true;
    }

    size_t printed() const { return mPrinted; }
    bool stalled() const { return mStalled; }
    // How often file i was asked for; past the end, all such files together.
    int asked(size_t i) const { return mAsked[std::min(i, mAsked.size() - 1)]; }
    int askedPastTheEnd() const {
        int asked = 0;
        for (size_t i = mCount; i < mAsked.size(); ++i) asked += mAsked[i];
        return asked;
    }

  private:
    const size_t mCount;
    std::vector<std::atomic<int>> mAsked;
    std::mutex mLock;
    std::condition_variable mTurn;
    size_t mPrinted = 0;
    bool mStalled = false;
};

TEST(TarnprobeBatch, FilesStillComingInAreProbedAndPrintedAsTheyCome) {
    for (const unsigned threads : {1u, 3u, 8u}) {
        for (const size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{40}}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " files");
            TrickleOfFiles files(count);
            RunBatch(
                threads, [&](size_t i, BatchItem* item) { return files.Probe(i, item); },
                [&](size_t i, BatchItem& item) { return files.Print(i, item); });
            EXPECT_FALSE(files.stalled()) << "the batch waited for files it did not need yet";
            EXPECT_EQ(files.printed(), count);
            for (size_t i = 0; i < count; ++i) EXPECT_EQ(files.asked(i), 1) << "file " << i;
            // Each worker may meet the end once; none asks again after that.
            EXPECT_GE(files.askedPastTheEnd(), 1);
            EXPECT_LE(files.askedPastTheEnd(), static_cast<int>(threads));
        }
    }
}

}  // namespace
}  // namespace tarnprobe
