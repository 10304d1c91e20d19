// Counts the heap blocks the process asks for: every operator new and every malloc, calloc
// and realloc (the platform vectors grow with realloc). Linking AllocationCounter.cpp into a
// benchmark replaces the process's allocation functions with counting ones.
#pragma once

#include <cstdint>

namespace TARN {
namespace bench {

struct AllocationCount {
    uint64_t news = 0;     // operator new and new[], every form
    uint64_t mallocs = 0;  // malloc, calloc, and realloc
    uint64_t Total() const { return news + mallocs; }
};

AllocationCount AllocationsSoFar();

inline AllocationCount AllocationsSince(const AllocationCount& start) {
    const AllocationCount now = AllocationsSoFar();
    return AllocationCount{now.news - start.news, now.mallocs - start.mallocs};
}

}  // namespace bench
}  // namespace TARN
