#include "tools/tarnprobe/Batch.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarnprobe {

void RunBatch(size_t count, unsigned threads, const std::function<BatchItem(size_t)>& probe,
              const std::function<bool(size_t, BatchItem&)>& print) {
    if (threads <= 1 || count <= 1) {
        for (size_t i = 0; i < count; ++i) {
            BatchItem item = probe(i);
            if (!print(i, item)) return;
        }
        return;
    }
    // A ring of finished reports: report i waits in slot i % ahead until it is printed, and a
    // worker takes file i only once report i - ahead has been printed.
    const size_t ahead = 2 * static_cast<size_t>(threads);
    std::vector<BatchItem> slots(ahead);
    std::vector<char> filled(ahead, 0);
    std::mutex lock;
    std::condition_variable workerTurn;   // a slot was freed, or the batch ends
    std::condition_variable printerTurn;  // a report was stored
    size_t next = 0;
    size_t printed = 0;
    bool stopping = false;

    auto worker = [&] {
        for (;;) {
            size_t i = 0;
            {
                std::unique_lock<std::mutex> hold(lock);
                workerTurn.wait(
                    hold, [&] { return stopping || next >= count || next < printed + ahead; });
                if (stopping || next >= count) return;
                i = next++;
            }
            BatchItem item = probe(i);
            std::lock_guard<std::mutex> hold(lock);
            slots[i % ahead] = std::move(item);
            filled[i % ahead] = 1;
            printerTurn.notify_one();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads && t < count; ++t) pool.emplace_back(worker);

    for (size_t i = 0; i < count; ++i) {
        BatchItem item;
        {
            std::unique_lock<std::mutex> hold(lock);
            printerTurn.wait(hold, [&] { return filled[i % ahead] != 0; });
            item = std::move(slots[i % ahead]);
            slots[i % ahead] = BatchItem();
            filled[i % ahead] = 0;
        }
        const bool more = print(i, item);
        std::lock_guard<std::mutex> hold(lock);
        ++printed;
        if (!more) break;
        workerTurn.notify_one();  // one slot is free
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    workerTurn.notify_all();
    for (std::thread& t : pool) t.join();
}

}  // namespace tarnprobe
