// The pool a parsed tree's objects come from: atoms, records, their values, the lists that hold
// them and those lists' vectors. A tree is made on one thread, inside one parse, and freed as a
// whole, so its objects need none of the system allocator's bookkeeping per block: the pool cuts
// them from a few large blocks, keeps what a tree frees for the same tree, and gives the blocks
// back in one step when the tree goes.
//
// Every object carries a header naming the pool it came from (none for one from the system
// heap), so it is freed correctly on any thread and whether or not a pool was in use when it was
// made. Builds that define TARN_TREE_POOL_PASS_THROUGH (the sanitizer and fuzz builds) make every
// object its own system heap block, so that a use after free or a leak of one is still caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace TARN {

class TreePool {
  public:
    TreePool() = default;
    // Gives back every block (FreeBlocks): the objects cut from them must be gone.
    ~TreePool() { FreeBlocks(); }
    TreePool(const TreePool&) = delete;
    TreePool& operator=(const TreePool&) = delete;

    // While a scope lasts, the tree objects made on this thread come from `pool`.
    class Scope {
      public:
        explicit Scope(TreePool* pool);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        TreePool* mPrevious;
    };

    // `size` bytes for one tree object, aligned as the system heap aligns: from the pool of this
    // thread's scope, or from the system heap when there is none. Null when out of memory.
    static void* Allocate(std::size_t size) noexcept;
    // Gives back a block of Allocate (null is ignored) to where it came from.
    static void Release(void* object) noexcept;

    // A `T` made with `args` in a block of Allocate; null when out of memory. For the tree's
    // objects whose classes do not come from the pool by themselves (lists, vectors, strings).
    template <typename T, typename... Args>
    static T* New(Args&&... args) noexcept {
        void* block = Allocate(sizeof(T));
        return block != nullptr ? new (block) T(std::forward<Args>(args)...) : nullptr;
    }
    // Destroys an object of New (null is ignored) and gives its block back.
    template <typename T>
    static void Delete(T* object) noexcept {
        if (object == nullptr) return;
        object->~T();
        Release(object);
    }

    // Gives back every block at once: the thread keeps up to kThreadSpareBlocks of them for its
    // next tree, the rest go back to the system heap. The objects cut from them must be gone.
    void FreeBlocks() noexcept;

    // Frees the blocks this thread keeps for its next tree (see FreeBlocks), so that the next
    // tree allocates its own: for the tests that fail every allocation of a parse.
    static void FreeThreadSpareBlocks() noexcept;

    // Blocks are cut into chunks of a multiple of kGranule bytes, header included; larger
    // objects are blocks of the system heap of their own.
    static constexpr std::size_t kGranule = 16;
    static constexpr std::size_t kSizeClasses = 32;  // chunks up to 512 bytes
    static constexpr std::size_t kBlockSize = 16384;
    // A thread keeps up to this many blocks of the trees it frees for its next tree.
    static constexpr std::size_t kThreadSpareBlocks = 8;

  private:
    // The slow way of Allocate: a chunk from a block taken from the thread's spares or the heap.
    void* AllocateInNewBlock(std::size_t sizeClass) noexcept;
    bool Grow() noexcept;

    void* mBlocks = nullptr;         // each block's first bytes link it to the one before
    unsigned char* mNext = nullptr;  // the unused part of the newest block
    unsigned char* mEnd = nullptr;
    void* mFree[kSizeClasses] = {};  // chunks given back, by size class
};

}  // namespace TARN
