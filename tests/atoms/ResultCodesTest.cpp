// The result codes of the parse: each has a name and a description for the hosts and tools that
// report it, and a number that is no code has neither.
#include <gtest/gtest.h>

#include <cstring>

#include "atoms/ResultCodes.h"

namespace TARN {
namespace {

TEST(ResultCodes, EveryCodeHasANameAndADescription) {
    const int codes[] = {-1,   4,    5,    6,    7,    13,   14,   15,   16,   26,
                         28,   34,   63,   64,   95,   128,  129,  137,  138,  1000,
                         1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010};
    for (int code : codes) {
        const ResultCodeInfo* info = LookupResultCode(code);
        ASSERT_NE(info, nullptr) << code;
        EXPECT_EQ(info->code, code);
        EXPECT_GT(std::strlen(info->name), 0u);
        EXPECT_GT(std::strlen(info->description), 0u);
    }
    EXPECT_EQ(LookupResultCode(12345), nullptr);
    EXPECT_STREQ(LookupResultCode(kResultMvhd)->name, "mvhd");
}

}  // namespace
}  // namespace TARN
