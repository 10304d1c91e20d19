#include "tools/tarnprobe/Batch.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tarnprobe {

namespace {

// Finished reports waiting for the printer may hold this many bytes before the workers wait;
// the report the printer needs next is always started, however large.
constexpr size_t kHeldBytes = 16 << 20;
// And this many reports: enough that one worker the scheduler keeps waiting, on a busy machine,
// does not stall the others behind the report the printer needs.
constexpr size_t kHeldReports = 1024;

size_t SizeOf(const BatchItem& item) {
    size_t size = item.output.size();
    for (const std::string& message : item.messages) size += message.size();
    return size;
}

}  // namespace

size_t BatchWindow(unsigned threads) {
    return threads <= 1 ? 0 : std::max<size_t>(kHeldReports, 2 * static_cast<size_t>(threads));
}

void RunBatch(unsigned threads, const std::function<bool(size_t)>& exists,
              const std::function<BatchItem(size_t)>& probe,
              const std::function<bool(size_t, BatchItem&)>& print) {
    if (threads <= 1) {
        for (size_t i = 0; exists(i); ++i) {
            BatchItem item = probe(i);
            if (!print(i, item)) return;
        }
        return;
    }
    // A ring of finished reports: report i waits in slot i % ahead until it is printed. A
    // worker takes file i only once report i - ahead has been printed and the reports waiting
    // hold less than kHeldBytes.
    const size_t ahead = BatchWindow(threads);
    std::vector<BatchItem> slots(ahead);
    std::vector<char> filled(ahead, 0);
    std::mutex lock;
    std::condition_variable workerTurn;   // room ahead of the printer, or the batch ends
    std::condition_variable printerTurn;  // the report the printer waits for was stored
    size_t next = 0;
    size_t end = SIZE_MAX;  // the first i that does not exist, once a worker has met it
    size_t printed = 0;
    size_t held = 0;
    unsigned waitingWorkers = 0;
    bool stopping = false;

    auto mayStart = [&] {
        return next < printed + ahead && (held < kHeldBytes || next == printed);
    };
    auto worker = [&] {
        for (;;) {
            size_t i = 0;
            {
                std::unique_lock<std::mutex> hold(lock);
                ++waitingWorkers;
                workerTurn.wait(hold, [&] { return stopping || next >= end || mayStart(); });
                --waitingWorkers;
                if (stopping || next >= end) return;
                i = next++;
            }
            if (!exists(i)) {
                {
                    std::lock_guard<std::mutex> hold(lock);
                    end = std::min(end, i);
                }
                printerTurn.notify_one();
                workerTurn.notify_all();
                return;
            }
            BatchItem item = probe(i);
            const size_t size = SizeOf(item);
            std::lock_guard<std::mutex> hold(lock);
            slots[i % ahead] = std::move(item);
            filled[i % ahead] = 1;
            held += size;
            if (i == printed) printerTurn.notify_one();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);

    for (size_t i = 0;; ++i) {
        BatchItem item;
        {
            std::unique_lock<std::mutex> hold(lock);
            printerTurn.wait(hold, [&] { return filled[i % ahead] != 0 || i >= end; });
            if (filled[i % ahead] == 0) break;
            item = std::move(slots[i % ahead]);
            slots[i % ahead] = BatchItem();
            filled[i % ahead] = 0;
        }
        const size_t size = SizeOf(item);
        const bool more = print(i, item);
        std::lock_guard<std::mutex> hold(lock);
        ++printed;
        held -= size;
        if (!more) break;
        // One more report may start: the window moved by one.
        if (waitingWorkers > 0) workerTurn.notify_one();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    workerTurn.notify_all();
    for (std::thread& t : pool) t.join();
}

}  // namespace tarnprobe
