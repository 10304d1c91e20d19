// The classes of the parsed tree are made and deleted by the library only, from the pool of the
// tree they belong to (base/TreePool.h, in the library); a host reads them and never creates or
// deletes one. TARN_TREE_ALLOCATED in a class declares the allocation functions that route
// `new (std::nothrow)` and `delete` of it there.
#pragma once

#include <cstddef>
#include <new>

#define TARN_TREE_ALLOCATED                                                      \
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept; \
    static void operator delete(void* object) noexcept
