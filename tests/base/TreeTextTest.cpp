// A tree's own texts take their units from the tree's pool, and must come out exactly as
// StringUTF16BE's own Load and Set make them: the same length, units and terminator, and the
// same result, inside a parse's pool and outside one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/TarnFile.h"
#include "base/TarnTypes.h"
#include "base/TreePool.h"
#include "base/TreeText.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TestSupport.h"

namespace TARN::test {
namespace {

struct TextCase {
    const char* name;
    std::vector<uint8_t> bytes;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// What a string holds: its length and its units, the terminator's slot included.
std::vector<uint8_t> Held(const StringUTF16BE& text) {
    if (text.Ref() == nullptr) return {};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.Ref());
    return std::vector<uint8_t>(bytes, bytes + 2 * (size_t{text.Len()} + 1));
}

class TreeTextLoad : public ::testing::TestWithParam<TextCase> {};

TEST_P(TreeTextLoad, HoldsWhatStringLoadHolds) {
    const TempFile file(GetParam().bytes);
    const uint32_t count = static_cast<uint32_t>(GetParam().bytes.size());
    // One byte more than the file holds: the read fails.
    for (const uint32_t asked : {count, count + 1}) {
        SCOPED_TRACE("asked " + std::to_string(asked));
        for (const bool inAParse : {false, true}) {
            TreePool pool;
            const TreePool::Scope scope(inAParse ? &pool : nullptr);
            TarnFile plainReader;
            TarnFile treeReader;
            ASSERT_TRUE(plainReader.Open(file.c_str()));
            ASSERT_TRUE(treeReader.Open(file.c_str()));
            StringUTF16BE plain;
            StringUTF16BE tree;
            const int plainResult = plain.Load(&plainReader, asked);
            EXPECT_EQ(TreeText::Load(&tree, &treeReader, asked), plainResult);
            EXPECT_EQ(tree.Len(), plain.Len());
            EXPECT_EQ(tree.Ref() == nullptr, plain.Ref() == nullptr);
            EXPECT_EQ(Held(tree), Held(plain));
            TreeText::Clear(&tree);
            EXPECT_EQ(tree.Ref(), nullptr);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeTextLoad,
    ::testing::Values(TextCase{"TwoUnits", {0x00, 0x41, 0x00, 0x42}},
                      TextCase{"OwnTerminator", {0x00, 0x41, 0x00, 0x42, 0x00, 0x00}},
                      TextCase{"OnlyATerminator", {0x00, 0x00}}, TextCase{"OneByte", {0x41}},
                      TextCase{"OddCount", {0x00, 0x41, 0x00, 0x42, 0x43}},
                      TextCase{"OddCountEndingInZeros", {0x00, 0x41, 0x00, 0x00, 0x00}},
                      TextCase{"ZeroUnitInside", {0x00, 0x00, 0x00, 0x41}}),
    ByCaseName());

TEST(TreeTextSet, HoldsWhatStringSetHolds) {
    TreePool pool;
    const TreePool::Scope scope(&pool);
    for (const char* ascii : {"12345", "a\xE9", "", static_cast<const char*>(nullptr)}) {
        StringUTF16BE plain;
        StringUTF16BE tree;
        EXPECT_EQ(TreeText::Set(&tree, ascii), plain.Set(ascii));
        EXPECT_EQ(tree.Len(), plain.Len());
        EXPECT_EQ(Held(tree), Held(plain));
        TreeText::Clear(&tree);
    }
}

}  // namespace
}  // namespace TARN::test
