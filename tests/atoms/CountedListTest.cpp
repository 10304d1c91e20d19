// The counted walk on its own: items that carry their size, items that do not fit, leftovers.
#include <gtest/gtest.h>

#include <vector>

#include "atoms/CountedList.h"
#include "tests/support/TestSupport.h"

namespace TARN::test {
namespace {

constexpr int kListError = 4101;
constexpr int kItemError = 4102;

// Items are one byte giving the item's whole size (the byte included); 0xEE fails the item.
struct Walked {
    int result;
    std::vector<int> sizes;  // the items read, in order
    int64_t end;             // file position after the walk
};

Walked Walk(const std::vector<uint8_t>& bytes, uint32_t count, Leftover leftover) {
    TempFile temp(bytes);
    TarnFile file;
    Walked walked{-1, {}, -1};
    if (!file.Open(temp.c_str())) return walked;
    const CountedListRules rules{kListError, 1, leftover};
    walked.result =
        WalkCounted(&file, count, static_cast<uint32_t>(bytes.size()), rules, [&](ItemBytes& item) {
            uint8_t size = 0;
            if (!file.ReadValue(&size, 1)) return kListError;
            if (size == 0xEE) return kItemError;
            if (!item.Claim(size)) return kListError;
            walked.sizes.push_back(size);
            return file.SkipAtom(size - 1u) ? kResultOk : kListError;
        });
    walked.end = file.Tell();
    return walked;
}

TEST(CountedList, ReadsEachItemAtItsOwnSize) {
    const Walked walked = Walk({3, 0, 0, 1, 2, 0}, 3, Leftover::kRefused);
    EXPECT_EQ(walked.result, kResultOk);
    EXPECT_EQ(walked.sizes, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(walked.end, 6);
}

TEST(CountedList, RefusesAnItemLargerThanWhatIsLeftBeforeReadingIt) {
    // The second item claims 4 bytes where 2 are left: nothing past its size byte is read.
    const Walked walked = Walk({1, 4, 0}, 2, Leftover::kRefused);
    EXPECT_EQ(walked.result, kListError);
    EXPECT_EQ(walked.sizes, (std::vector<int>{1}));
    EXPECT_EQ(walked.end, 2);
}

TEST(CountedList, RefusesACountBeyondTheBytes) {
    const Walked walked = Walk({1, 1}, 3, Leftover::kRefused);
    EXPECT_EQ(walked.result, kListError);
    EXPECT_EQ(walked.sizes, (std::vector<int>{1, 1}));
}

TEST(CountedList, ReportsTheItemsOwnCodeUnchanged) {
    const Walked walked = Walk({1, 0xEE, 1}, 3, Leftover::kRefused);
    EXPECT_EQ(walked.result, kItemError);
    EXPECT_EQ(walked.sizes, (std::vector<int>{1}));
}

TEST(CountedList, LeftoverBytesAreRefusedOrSkippedAsTheListSays) {
    const std::vector<uint8_t> bytes{2, 0, 9, 9, 9};
    EXPECT_EQ(Walk(bytes, 1, Leftover::kRefused).result, kListError);
    const Walked skipped = Walk(bytes, 1, Leftover::kSkipped);
    EXPECT_EQ(skipped.result, kResultOk);
    EXPECT_EQ(skipped.end, 5);
}

}  // namespace
}  // namespace TARN::test
