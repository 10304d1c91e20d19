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

// A block's first bytes link it into a chain (a pool's blocks, a thread's spares); its chunks
// start past them, at a multiple of the granule.
struct BlockLink {
    BlockLink* next;
};
constexpr std::size_t kBlockLinkSize = 16;
static_assert(sizeof(BlockLink) <= kBlockLinkSize, "the link fits before the chunks");

ChunkHeader* HeaderOf(void* chunk) { return static_cast<ChunkHeader*>(chunk); }

void* ObjectIn(void* chunk) { return static_cast<unsigned char*>(chunk) + kHeaderSize; }

void* ChunkOf(void* object) { return static_cast<unsigned char*>(object) - kHeaderSize; }

// Puts the header of `owner` on `chunk`, of `sizeClass`, and returns its object.
void* CutChunk(TreePool* owner, unsigned char* chunk, std::size_t sizeClass) {
    HeaderOf(chunk)->owner = owner;
    HeaderOf(chunk)->sizeClass = static_cast<uint32_t>(sizeClass);
    return ObjectIn(chunk);
}

// A system heap block of its own for an object of `size` bytes.
void* AllocateAlone(std::size_t size) noexcept {
    if (size > SIZE_MAX - kHeaderSize) return nullptr;
    void* chunk = ::operator new(size + kHeaderSize, std::nothrow);
    if (chunk == nullptr) return nullptr;
    HeaderOf(chunk)->owner = nullptr;
    HeaderOf(chunk)->sizeClass = 0;
    return ObjectIn(chunk);
}

// The pool of the tree this thread is making, if any.
thread_local TreePool* tCurrentPool = nullptr;

// Set when the thread's spare blocks below are gone. A plain flag of its own: it outlives them,
// where a member written by their destructor would not.
thread_local bool tSpareBlocksEnded = false;

// Blocks of the trees a thread freed, for its next tree: a thread that parses file after file
// takes no block from the system heap once it has parsed its largest. Freed when the thread
// ends; a tree that a host's own thread-local object frees after that frees its blocks itself.
class SpareBlocks {
  public:
    ~SpareBlocks() {
        FreeAll();
        tSpareBlocksEnded = true;
    }
    BlockLink* Take() {
        if (tSpareBlocksEnded || mFirst == nullptr) return nullptr;
        BlockLink* block = mFirst;
        mFirst = block->next;
        --mCount;
        return block;
    }
    void Keep(BlockLink* block) {
        if (tSpareBlocksEnded || mCount == TreePool::kThreadSpareBlocks) {
            ::operator delete(static_cast<void*>(block));
            return;
        }
        block->next = mFirst;
        mFirst = block;
        ++mCount;
    }
    void FreeAll() {
        while (mFirst != nullptr) {
            BlockLink* next = mFirst->next;
            ::operator delete(static_cast<void*>(mFirst));
            mFirst = next;
        }
        mCount = 0;
    }

  private:
    BlockLink* mFirst = nullptr;
    std::size_t mCount = 0;
};

thread_local SpareBlocks tSpareBlocks;

}  // namespace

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
    void* chunk = pool->mFree[sizeClass];
    if (chunk != nullptr) {
        // A chunk given back keeps its header.
        std::memcpy(&pool->mFree[sizeClass], ObjectIn(chunk), sizeof(void*));
        return ObjectIn(chunk);
    }
    const std::size_t chunkSize = (sizeClass + 1) * kGranule;
    unsigned char* next = pool->mNext;
    if (static_cast<std::size_t>(pool->mEnd - next) < chunkSize) {
        return pool->AllocateInNewBlock(sizeClass);
    }
    pool->mNext = next + chunkSize;
    return CutChunk(pool, next, sizeClass);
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
    // The link lives where the object was; the header stays as it is.
    const uint32_t sizeClass = HeaderOf(chunk)->sizeClass;
    std::memcpy(object, &owner->mFree[sizeClass], sizeof(void*));
    owner->mFree[sizeClass] = chunk;
}

// Kept out of Allocate, so that the common way through it needs no stack frame.
__attribute__((noinline)) void* TreePool::AllocateInNewBlock(std::size_t sizeClass) noexcept {
    if (!Grow()) return nullptr;
    unsigned char* chunk = mNext;
    mNext += (sizeClass + 1) * kGranule;
    return CutChunk(this, chunk, sizeClass);
}

bool TreePool::Grow() noexcept {
    // What is left of the last block (less than the chunk asked for) stays unused. A block
    // holds the largest chunk, so one block is always enough.
    BlockLink* block = tSpareBlocks.Take();
    if (block == nullptr) {
        block = static_cast<BlockLink*>(::operator new(kBlockSize, std::nothrow));
        if (block == nullptr) return false;
    }
    block->next = static_cast<BlockLink*>(mBlocks);
    mBlocks = block;
    mNext = reinterpret_cast<unsigned char*>(block) + kBlockLinkSize;
    mEnd = reinterpret_cast<unsigned char*>(block) + kBlockSize;
    return true;
}

void TreePool::FreeBlocks() noexcept {
    BlockLink* block = static_cast<BlockLink*>(mBlocks);
    while (block != nullptr) {
        BlockLink* next = block->next;
        tSpareBlocks.Keep(block);
        block = next;
    }
    mBlocks = nullptr;
    mNext = nullptr;
    mEnd = nullptr;
    for (void*& chunk : mFree) chunk = nullptr;
}

void TreePool::FreeThreadSpareBlocks() noexcept {
    if (!tSpareBlocksEnded) tSpareBlocks.FreeAll();
}

}  // namespace TARN
