#include "base/TreePool.h"

#include <cstring>

namespace TARN {

namespace {

// Before every object: the pool it came from (null: a system heap block of its own) and its
// size class in that pool. Sixteen bytes keep the object aligned as the system heap aligns.
struct ChunkHeader {
    TreePool* owner;
    uint32_t sizeClass;
};
constexpr std::size_t kHeaderSize = 16;
static_assert(sizeof(ChunkHeader) <= kHeaderSize, "the header fits before the object");

// The pool of the tree this thread is making, if any.
thread_local TreePool* tCurrentPool = nullptr;

ChunkHeader* HeaderOf(void* chunk) { return static_cast<ChunkHeader*>(chunk); }

void* ObjectIn(void* chunk) { return static_cast<unsigned char*>(chunk) + kHeaderSize; }

void* ChunkOf(void* object) { return static_cast<unsigned char*>(object) - kHeaderSize; }

// A system heap block of its own for an object of `size` bytes.
void* AllocateAlone(std::size_t size) noexcept {
    if (size > SIZE_MAX - kHeaderSize) return nullptr;
    void* chunk = ::operator new(size + kHeaderSize, std::nothrow);
    if (chunk == nullptr) return nullptr;
    HeaderOf(chunk)->owner = nullptr;
    HeaderOf(chunk)->sizeClass = 0;
    return ObjectIn(chunk);
}

}  // namespace

struct TreePool::Block {
    Block* next;
};

// The bump area of a block starts past its link, at a multiple of the granule.
constexpr std::size_t kBlockHeaderSize = 16;
static_assert(sizeof(void*) <= kBlockHeaderSize, "the block's link fits before its chunks");

TreePool::Scope::Scope(TreePool* pool) : mPrevious(tCurrentPool) { tCurrentPool = pool; }

TreePool::Scope::~Scope() { tCurrentPool = mPrevious; }

void* TreePool::Allocate(std::size_t size) noexcept {
#if TARN_TREE_POOL_PASS_THROUGH
    return AllocateAlone(size);
#else
    TreePool* pool = tCurrentPool;
    if (pool == nullptr || size > kSizeClasses * kGranule - kHeaderSize) return AllocateAlone(size);
    // The smallest class leaves room for the link of a chunk given back.
    const std::size_t sizeClass = size <= kGranule ? 1 : (size + kHeaderSize - 1) / kGranule;
    void* chunk = pool->Take(sizeClass);
    if (chunk == nullptr) return nullptr;
    HeaderOf(chunk)->owner = pool;
    HeaderOf(chunk)->sizeClass = static_cast<uint32_t>(sizeClass);
    return ObjectIn(chunk);
#endif
}

void TreePool::Release(void* object) noexcept {
    if (object == nullptr) return;
    void* chunk = ChunkOf(object);
    TreePool* owner = HeaderOf(chunk)->owner;
    if (owner == nullptr) {
        ::operator delete(chunk);
        return;
    }
    owner->Give(chunk, HeaderOf(chunk)->sizeClass);
}

void* TreePool::Take(std::size_t sizeClass) noexcept {
    void* chunk = mFree[sizeClass];
    if (chunk != nullptr) {
        std::memcpy(&mFree[sizeClass], ObjectIn(chunk), sizeof(void*));
        return chunk;
    }
    const std::size_t chunkSize = (sizeClass + 1) * kGranule;
    if (static_cast<std::size_t>(mEnd - mNext) < chunkSize && !Grow(chunkSize)) return nullptr;
    chunk = mNext;
    mNext += chunkSize;
    return chunk;
}

void TreePool::Give(void* chunk, std::size_t sizeClass) noexcept {
    // The link lives where the object was; the header stays as it is.
    std::memcpy(ObjectIn(chunk), &mFree[sizeClass], sizeof(void*));
    mFree[sizeClass] = chunk;
}

bool TreePool::Grow(std::size_t chunkSize) noexcept {
    // Each block twice the last, up to the largest: a small tree takes one small block, a large
    // one few blocks. What is left of the last block stays unused.
    std::size_t blockSize = mNextBlockSize;
    if (blockSize < kBlockHeaderSize + chunkSize) blockSize = kBlockHeaderSize + chunkSize;
    unsigned char* memory = static_cast<unsigned char*>(::operator new(blockSize, std::nothrow));
    if (memory == nullptr) return false;
    Block* block = reinterpret_cast<Block*>(memory);
    block->next = mBlocks;
    mBlocks = block;
    mNext = memory + kBlockHeaderSize;
    mEnd = memory + blockSize;
    mHeldBytes += blockSize;
    if (mNextBlockSize < kLargestBlockSize) mNextBlockSize *= 2;
    return true;
}

void TreePool::FreeBlocks() noexcept {
    while (mBlocks != nullptr) {
        Block* next = mBlocks->next;
        ::operator delete(static_cast<void*>(mBlocks));
        mBlocks = next;
    }
    mNext = nullptr;
    mEnd = nullptr;
    mNextBlockSize = kFirstBlockSize;
    mHeldBytes = 0;
    for (void*& chunk : mFree) chunk = nullptr;
}

}  // namespace TARN
