#include "tests/support/AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "base/TarnFile.h"

namespace {

std::atomic<bool> gProbeArmed{false};
std::atomic<long> gLiveBlocks{0};
std::atomic<size_t> gLargest{0};

// The failure mode watches one thread, so that allocations elsewhere do not move the count.
std::atomic<bool> gFailureArmed{false};
std::atomic<std::thread::id> gFailureThread;
size_t gFailAt = 0;
size_t gNothrowCount = 0;
size_t gThrowingCount = 0;
bool gFailed = false;

enum class Form { kThrowing, kNothrow };

// True when this allocation is the one to refuse.
bool Refuse(Form form) {
    if (!gFailureArmed.load(std::memory_order_acquire)) return false;
    if (std::this_thread::get_id() != gFailureThread) return false;
    if (form == Form::kThrowing) {
        ++gThrowingCount;
        return false;
    }
    if (++gNothrowCount != gFailAt) return false;
    gFailed = true;
    return true;
}

void* Allocate(size_t size, Form form) {
    if (gProbeArmed.load(std::memory_order_relaxed)) {
        size_t seen = gLargest.load(std::memory_order_relaxed);
        while (size > seen && !gLargest.compare_exchange_weak(seen, size)) {
        }
    }
    if (Refuse(form)) return nullptr;
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void Free(void* p) {
    if (p == nullptr) return;
    gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

// Every form of operator new goes through Allocate; the matching deletes free.
void* operator new(size_t size) {
    void* p = Allocate(size, Form::kThrowing);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, Form::kNothrow);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, Form::kNothrow);
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace TARN::test {

AllocationProbe::AllocationProbe() {
    // A thread allocates its reader's read-ahead block (a fixed size, whatever the file) once
    // and keeps it: the thread gets it before the probe is armed, so that what the probe records
    // is what a parse allocates for the file.
    {
        TarnFile reader;
        unsigned char byte = 0;
        if (reader.Open("/proc/self/exe")) reader.ReadBuffer(&byte, 1);
    }
    gLargest = 0;
    gProbeArmed = true;
}

AllocationProbe::~AllocationProbe() { gProbeArmed = false; }

size_t AllocationProbe::largest() const { return gLargest.load(); }

AllocationFailure::AllocationFailure(size_t failAt) {
    gFailureThread = std::this_thread::get_id();
    gFailAt = failAt;
    gNothrowCount = 0;
    gThrowingCount = 0;
    gFailed = false;
    gFailureArmed.store(true, std::memory_order_release);
}

AllocationFailure::~AllocationFailure() { gFailureArmed.store(false, std::memory_order_release); }

size_t AllocationFailure::nothrowCount() const { return gNothrowCount; }
size_t AllocationFailure::throwingCount() const { return gThrowingCount; }
bool AllocationFailure::failed() const { return gFailed; }

long LiveBlocks() { return gLiveBlocks.load(); }

}  // namespace TARN::test
