// The bit reader stand-in: most significant bit first, never past its range.
#include <gtest/gtest.h>

#include "base/platform/ABitReader.h"

namespace {

TEST(BitReader, ReadsMostSignificantBitFirstAcrossBytes) {
    // In bits: 00010010 00010000 11111111. The reads take 00010, 0100, 0010 and then the last 11
    // bits, so the second and the fourth cross a byte boundary.
    const unsigned char bytes[] = {0x12, 0x10, 0xFF};
    android::ABitReader reader(bytes, sizeof(bytes));
    EXPECT_EQ(reader.numBitsLeft(), 24u);
    EXPECT_EQ(reader.getBits(5), 2u);
    EXPECT_EQ(reader.getBits(4), 4u);
    EXPECT_EQ(reader.getBits(4), 2u);
    EXPECT_EQ(reader.getBits(11), 0x0FFu);
    EXPECT_EQ(reader.numBitsLeft(), 0u);
    EXPECT_FALSE(reader.overRead());
}

TEST(BitReader, AReadPastTheRangeReturnsZeroAndConsumesNothing) {
    const unsigned char bytes[] = {0xFF, 0xFF, 0xAB};
    android::ABitReader reader(bytes, 2);  // the third byte is outside the range
    EXPECT_EQ(reader.getBits(12), 0xFFFu);
    // Only 4 of the 16 bits are left. The refused read sets overRead() but leaves those 4 for a
    // smaller read.
    EXPECT_EQ(reader.getBits(5), 0u);
    EXPECT_TRUE(reader.overRead());
    EXPECT_EQ(reader.numBitsLeft(), 4u);
    EXPECT_EQ(reader.getBits(4), 0xFu);
}

TEST(BitReader, ReadsThirtyTwoBitsAtOnce) {
    const unsigned char bytes[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x80};
    android::ABitReader reader(bytes, sizeof(bytes));
    EXPECT_EQ(reader.getBits(1), 1u);
    // Starting one bit in, the 32 bits span five bytes: 0xDEADBEEF shifted left by one, with the
    // top bit of 0x80 as its lowest bit.
    EXPECT_EQ(reader.getBits(32), 0xBD5B7DDFu);
    EXPECT_EQ(reader.getBits(7), 0u);
    EXPECT_FALSE(reader.overRead());
}

}  // namespace
