#include "tools/tarnprobe/Batch.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tarnprobe {

namespace {

// Reports held (waiting to be printed, or printed and not yet freed) may take this many bytes
// before the workers wait; the report next in order is always started, however large.
constexpr size_t kHeldBytes = 16 << 20;
// And this many reports: enough that one worker the scheduler keeps waiting, on a busy machine,
// does not stall the others behind the report next in order.
constexpr size_t kHeldReports = 1024;
// A worker frees the reports it made once they are printed: its own heap takes them back
// without a lock, where another thread's free would fight the worker for it. A worker that waits
// is woken to free them when they reach this many bytes.
constexpr size_t kSpentBytes = kHeldBytes / 8;

// The printing worker prints at most this many stored reports between two turns of the lock.
constexpr size_t kPrintRun = 64;

size_t SizeOf(const BatchItem& item) {
    size_t size = item.output.size();
    for (const std::string& message : item.messages) size += message.size();
    return size;
}

// A batch on several threads, the calling one among them. Report i waits in slot i % window
// until it is printed. A worker takes file i only once report i - window has been printed and
// the reports held are under kHeldBytes. There is no printer thread: the worker that stores
// the report next in order prints it, and the stored ones after it, so that no thread waits
// to be woken for each report.
class ParallelBatch {
  public:
    ParallelBatch(unsigned threads, const BatchProbe& probe, const BatchPrint& print)
        : mProbe(probe),
          mPrint(print),
          mWindow(BatchWindow(threads)),
          mSlots(mWindow),
          mWorkers(threads) {}

    void Run() {
        std::vector<std::thread> pool;
        for (unsigned w = 1; w < mWorkers.size(); ++w) pool.emplace_back([this, w] { Work(w); });
        Work(0);
        for (std::thread& t : pool) t.join();
    }

  private:
    struct Slot {
        BatchItem item;
        unsigned maker = 0;
        bool filled = false;
    };
    struct Worker {
        std::vector<BatchItem> spent;  // its reports, printed, for it to free
        size_t spentBytes = 0;
        bool running = true;
    };

    bool MayStart() const {
        return mNext < mPrinted + mWindow && (mHeld < kHeldBytes || mNext == mPrinted);
    }
    // Workers that wait for room are woken once there is room for many reports, not at every
    // report printed: a wake-up for each costs about as much as the printing. Once every report
    // started is printed they are woken whatever the room.
    bool RoomForMany() const {
        return mNext == mPrinted ||
               (mNext + mWindow / 4 <= mPrinted + mWindow && mHeld <= kHeldBytes / 2);
    }

    // One turn of the lock per file: storing a report and taking the next file are one.
    void Work(unsigned w) {
        Worker& me = mWorkers[w];
        std::vector<BatchItem> spent;  // keeps its buffer from one file to the next
        std::unique_lock<std::mutex> hold(mLock);
        for (;;) {
            ++mWaiting;
            mWorkerTurn.wait(hold, [&] {
                return mStopping || mNext >= mEnd || MayStart() || me.spentBytes >= kSpentBytes;
            });
            --mWaiting;
            spent.swap(me.spent);
            mHeld -= me.spentBytes;
            me.spentBytes = 0;
            const bool over = mStopping || mNext >= mEnd;
            const bool claimed = !over && MayStart();
            const size_t i = claimed ? mNext++ : 0;
            if (over) me.running = false;
            hold.unlock();
            spent.clear();
            if (over) return;
            BatchItem item;
            const bool found = claimed && mProbe(i, &item);
            const size_t size = SizeOf(item);
            hold.lock();
            if (!claimed) continue;
            if (!found) {
                mEnd = std::min(mEnd, i);
                mWorkerTurn.notify_all();
                continue;
            }
            Slot& slot = mSlots[i % mWindow];
            slot.item = std::move(item);
            slot.maker = w;
            slot.filled = true;
            mHeld += size;
            if (i == mPrinted && !mPrinting) PrintStored(hold);
        }
    }

    // Prints the stored reports from the next in order until one is missing, a run of them at
    // a time. Called holding the lock, which it releases while printing.
    void PrintStored(std::unique_lock<std::mutex>& hold) {
        mPrinting = true;
        while (!mStopping && mSlots[mPrinted % mWindow].filled) {
            const size_t first = mPrinted;
            size_t end = first;
            while (end < first + kPrintRun && mSlots[end % mWindow].filled) ++end;
            hold.unlock();
            // No worker touches these slots until their reports are counted as printed.
            size_t done = first;
            bool more = true;
            for (; done < end && more; ++done) more = mPrint(done, mSlots[done % mWindow].item);
            hold.lock();
            bool makerOverfull = false;
            for (size_t i = first; i < done; ++i) {
                Slot& slot = mSlots[i % mWindow];
                const size_t size = SizeOf(slot.item);
                Worker& maker = mWorkers[slot.maker];
                if (maker.running) {
                    maker.spent.push_back(std::move(slot.item));
                    maker.spentBytes += size;
                    makerOverfull = makerOverfull || maker.spentBytes >= kSpentBytes;
                } else {
                    mHeld -= size;  // its maker has gone: the last reports of the batch
                }
                slot.item = BatchItem();
                slot.filled = false;
            }
            mPrinted = done;
            if (!more) mStopping = true;
            if (mWaiting > 0 && (mStopping || RoomForMany() || makerOverfull)) {
                mWorkerTurn.notify_all();
            }
        }
        mPrinting = false;
    }

    const BatchProbe& mProbe;
    const BatchPrint& mPrint;
    const size_t mWindow;
    std::vector<Slot> mSlots;
    std::vector<Worker> mWorkers;
    std::mutex mLock;
    std::condition_variable mWorkerTurn;  // room ahead of the printing, or the batch ends
    size_t mNext = 0;                     // the next file to start
    size_t mEnd = SIZE_MAX;  // the first i that does not exist, once a worker has met it
    size_t mPrinted = 0;
    size_t mHeld = 0;  // bytes of the reports stored and not yet freed
    unsigned mWaiting = 0;
    bool mPrinting = false;  // a worker is printing
    bool mStopping = false;  // a print failed
};

}  // namespace

size_t BatchWindow(unsigned threads) {
    return threads <= 1 ? 0 : std::max<size_t>(kHeldReports, 2 * static_cast<size_t>(threads));
}

void RunBatch(unsigned threads, const BatchProbe& probe, const BatchPrint& print) {
    if (threads > 1) {
        ParallelBatch(threads, probe, print).Run();
        return;
    }
    for (size_t i = 0;; ++i) {
        BatchItem item;
        if (!probe(i, &item) || !print(i, item)) return;
    }
}

}  // namespace tarnprobe
