/*
 * Replaces the process's allocation functions with versions that add one to a counter and pass the
 * request on to glibc's allocator. Requests through operator new and requests through malloc,
 * calloc and realloc go to separate counters, and releases are forwarded uncounted.
 * AllocationsSoFar reads both running totals, so a caller measures a stretch of code by the
 * difference of two readings.
 */
#include "bench/AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// glibc's own allocator, under the names it exports for the programs that replace malloc.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<uint64_t> gNews{0};
std::atomic<uint64_t> gMallocs{0};

// Calls glibc directly, since going through malloc would count one new twice. A size of 0 becomes
// 1 because operator new must not return null for it.
void* CountedNew(size_t size) {
    gNews.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size == 0 ? 1 : size);
}

}  // namespace

extern "C" {
void* malloc(size_t size) {
    gMallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    gMallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    gMallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
void free(void* block) { __libc_free(block); }
}

void* operator new(size_t size) {
    void* block = CountedNew(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
// Delegates to the scalar form, so the block is counted once and failure throws from there.
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountedNew(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return CountedNew(size); }
void operator delete(void* block) noexcept { __libc_free(block); }
void operator delete[](void* block) noexcept { __libc_free(block); }
void operator delete(void* block, size_t) noexcept { __libc_free(block); }
void operator delete[](void* block, size_t) noexcept { __libc_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { __libc_free(block); }

namespace TARN {
namespace bench {

AllocationCount AllocationsSoFar() {
    return AllocationCount{gNews.load(std::memory_order_relaxed),
                           gMallocs.load(std::memory_order_relaxed)};
}

}  // namespace bench
}  // namespace TARN
