// The pool a parsed tree's objects come from: what it takes from the system heap, where a
// block goes back to, what a thread keeps, a failed block, a tree freed on another thread; and,
// in the sanitizer builds, that every object is its own heap block again, so that a use of a
// tree object after its tree is gone is caught.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "atoms/TarnMpeg4File.h"
#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"
#include "base/TreePool.h"
#include "retriever/TarnMetadataRetriever.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/AtomParsing.h"
#include "tests/support/TestSupport.h"

#if TARN_TREE_POOL_PASS_THROUGH
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

namespace TARN::test {
namespace {

// A movie with `count` title records, each its own tree object with its own text.
TarnWriter FileWithTitles(size_t count) {
    UserMetadata movie;
    movie.records = std::vector<MetadataRecord>{};
    for (size_t i = 0; i < count; ++i) {
        movie.records->push_back(
            TextRecord(MetadataType::kTitle, "eng", "Title " + std::to_string(i)));
    }
    TarnFileSpec plan;
    plan.movie.usmt = movie;
    return TarnFileBytes(plan);
}

// Parses `bytes` once, so that this thread holds the reader's read-ahead block it keeps from
// file to file before a test counts blocks.
void ReadOnce(const TarnWriter& bytes) {
    TarnMpeg4File root;
    ParseFile(root, bytes);
}

// Heap blocks live now, with none of the tree blocks this thread kept for its next tree.
long LiveBlocksWithoutSpares() {
    TreePool::FreeThreadSpareBlocks();
    return LiveBlocks();
}

// A tree of 2,000 records (each a record object and a text) is a few blocks of the pool; in
// the sanitizer builds it is a block per object. Either way nothing is left once it is cleared.
TEST(TreePool, ATreeIsAFewBlocksOfThePoolAndGoesBackWhole) {
    constexpr long kRecords = 2000;
    const TarnWriter bytes = FileWithTitles(kRecords);
    ReadOnce(bytes);
    const long before = LiveBlocksWithoutSpares();
    TarnMpeg4File root;
    ASSERT_EQ(ParseFile(root, bytes).result, kResultOk);
    ASSERT_EQ(root.moov->usmt->mtdt->metadataList->Count(), static_cast<unsigned>(kRecords));
    const long held = LiveBlocks() - before;
    if (kPooled) {
        // 2,000 records of about 100 bytes with their texts: under 32 blocks of 16 KiB.
        EXPECT_LT(held, 32);
    } else {
        EXPECT_GE(held, 2 * kRecords);
    }
    root.Clear();
    EXPECT_EQ(LiveBlocksWithoutSpares(), before);
}

// Freeing a tree leaves at most kThreadSpareBlocks of its blocks to the thread, which its next
// tree takes before it asks the heap for any.
TEST(TreePool, AThreadKeepsAFewBlocksForItsNextTree) {
    const TarnWriter bytes = FileWithTitles(2000);
    ReadOnce(bytes);
    const long before = LiveBlocksWithoutSpares();
    {
        TarnMpeg4File root;
        ASSERT_EQ(ParseFile(root, bytes).result, kResultOk);
    }
    const long kept = LiveBlocks() - before;
    EXPECT_EQ(kept, kPooled ? static_cast<long>(TreePool::kThreadSpareBlocks) : 0);
    {
        // A tree that fits in the kept blocks takes nothing more from the heap for them.
        TarnMpeg4File root;
        const long beforeSmall = LiveBlocks();
        ASSERT_EQ(ParseFile(root, FileWithTitles(1)).result, kResultOk);
        if (kPooled) {
            EXPECT_EQ(LiveBlocks(), beforeSmall);
        }
    }
    EXPECT_EQ(LiveBlocksWithoutSpares(), before);
}

// Within a tree a chunk given back is cut again for an object of its size class; every object
// is aligned as the system heap aligns; an object too large for a chunk, and any object made
// outside a parse, is a heap block of its own.
TEST(TreePool, ChunksGoBackToTheirTreeAndLargeObjectsToTheHeap) {
    const std::vector<size_t> sizes = {1, 8, 16, 17, 40, 100, 496, 497, 4096};
    std::vector<void*> objects;
    objects.reserve(sizes.size());
    const long before = LiveBlocksWithoutSpares();
    {
        TreePool pool;
        const TreePool::Scope scope(&pool);
        for (size_t size : sizes) {
            void* object = TreePool::Allocate(size);
            ASSERT_NE(object, nullptr) << size;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % alignof(std::max_align_t), 0u) << size;
            objects.push_back(object);
        }
        void* given = objects[4];  // 40 bytes
        TreePool::Release(given);
        void* again = TreePool::Allocate(36);  // the same class
        if (kPooled) {
            EXPECT_EQ(again, given);
        }
        objects[4] = again;
        // The pool's one block and the two objects over 496 bytes; in the sanitizer builds,
        // every object.
        EXPECT_EQ(LiveBlocks() - before, kPooled ? 3 : static_cast<long>(objects.size()));
        for (void* object : objects) TreePool::Release(object);
        EXPECT_EQ(LiveBlocks() - before, kPooled ? 1 : 0);  // the block goes with the pool
    }
    EXPECT_EQ(LiveBlocksWithoutSpares(), before);

    void* alone = TreePool::Allocate(40);  // no parse: the heap
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(LiveBlocks() - before, 1);
    TreePool::Release(alone);
    EXPECT_EQ(LiveBlocks(), before);
}

// A pool that cannot get a block makes no object, and gets one at the next try.
TEST(TreePool, AFailedBlockFailsItsObjectOnly) {
    TreePool::FreeThreadSpareBlocks();
    TreePool pool;
    const TreePool::Scope scope(&pool);
    {
        AllocationFailure failure(1);
        EXPECT_EQ(TreePool::Allocate(40), nullptr);
        EXPECT_TRUE(failure.failed());
    }
    void* object = TreePool::Allocate(40);
    EXPECT_NE(object, nullptr);
    TreePool::Release(object);
}

// A host may make its calls on one retriever from different threads, one at a time: the tree a
// parse made on one thread is read and freed on another.
TEST(TreePool, ATreeMadeOnOneThreadIsFreedOnAnother) {
    const TempFile file(FileWithTitles(50));
    {
        // This thread's reader then has a read-ahead block to keep from the other thread's.
        TarnMetadataRetriever first;
        ASSERT_EQ(first.setDataSource(file.c_str()), 1);
    }
    const long before = LiveBlocksWithoutSpares();
    auto retriever = std::make_unique<TarnMetadataRetriever>();
    int opened = 0;
    std::thread parsing([&] { opened = retriever->setDataSource(file.c_str()); });
    parsing.join();
    ASSERT_EQ(opened, 1);
    {
        KelList<StringUTF16BE> titles;
        ASSERT_EQ(retriever->extractTarnMetadata(MetadataType::kTitle, 0, &titles), 1);
        EXPECT_EQ(titles.Count(), 50u);
    }
    retriever.reset();
    EXPECT_EQ(LiveBlocksWithoutSpares(), before);
}

// A tree in a host's own thread-local object, made before the thread's first parse, is freed
// after the thread has let go of the blocks it keeps: its blocks are freed all the same.
TEST(TreePool, ATreeThatOutlivesItsThreadsSpareBlocksFreesItsOwn) {
    const TarnWriter bytes = FileWithTitles(2000);
    const long before = LiveBlocksWithoutSpares();
    std::thread([&] {
        thread_local TarnMpeg4File root;
        ASSERT_EQ(ParseFile(root, bytes).result, kResultOk);
    }).join();
    EXPECT_EQ(LiveBlocks(), before);
}

#if defined(__SANITIZE_ADDRESS__)
#define TARN_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARN_TEST_UNDER_ASAN 1
#endif
#endif

#if TARN_TEST_UNDER_ASAN
// In the ASan build the pool passes every object to the system allocator, so a tree object
// read after its tree is gone is a use after free that ASan reports.
TEST(TreePoolDeathTest, ATreeObjectReadAfterItsTreeIsGoneIsCaught) {
    static_assert(!kPooled, "the ASan build passes the tree's objects through");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TempFile file(FileWithTitles(3));
    auto retriever = std::make_unique<TarnMetadataRetriever>();
    ASSERT_EQ(retriever->setDataSource(file.c_str()), 1);
    const UuidProfAtom* profile = retriever->extractTarnProfile();
    ASSERT_NE(profile, nullptr);
    retriever.reset();  // the tree goes with the retriever
    EXPECT_DEATH(
        {
            const volatile uint32_t flags = profile->flags;
            static_cast<void>(flags);
        },
        "heap-use-after-free");
}
#endif

}  // namespace
}  // namespace TARN::test
