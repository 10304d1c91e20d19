// The bitmap and memory stream under the icon decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/platform/SkBitmap.h"
#include "base/platform/SkStream.h"
#include "tests/support/BitmapPixels.h"

namespace {

using TARN::test::Pixel565;

TEST(IconBitmap, SetConfigComputesOrChecksRowBytes) {
    // A rowBytes of 0 asks setConfig to work it out: three 565 pixels take 6 bytes, padded to 8,
    // while A8 rows are not padded. A given value must hold the row, so 64 passes and 11 fails
    // against the 12 bytes needed. The large cases would overflow 32-bit arithmetic: 40000 x 4 x
    // 40000 is 6.4 billion bytes.
    const struct {
        const char* name;
        SkBitmap::Config config;
        int width, height;
        unsigned int rowBytes;
        bool ok;
        unsigned int expectedRowBytes;
    } cases[] = {
        {"565 padded to 4 bytes", SkBitmap::kRGB_565_Config, 3, 2, 0, true, 8},
        {"565 even width", SkBitmap::kRGB_565_Config, 160, 120, 0, true, 320},
        {"8888", SkBitmap::kARGB_8888_Config, 3, 2, 0, true, 12},
        {"a8", SkBitmap::kA8_Config, 3, 2, 0, true, 3},
        {"wider row given", SkBitmap::kARGB_8888_Config, 3, 2, 64, true, 64},
        {"narrower row given", SkBitmap::kARGB_8888_Config, 3, 2, 11, false, 0},
        {"negative width", SkBitmap::kRGB_565_Config, -1, 2, 0, false, 0},
        {"negative height", SkBitmap::kRGB_565_Config, 2, -1, 0, false, 0},
        {"no config", SkBitmap::kNo_Config, 2, 2, 0, false, 0},
        {"block over 2 GiB", SkBitmap::kARGB_8888_Config, 40000, 40000, 0, false, 0},
        {"row over 2 GiB", SkBitmap::kARGB_8888_Config, 0x7FFFFFFF, 1, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SkBitmap bitmap;
        EXPECT_EQ(bitmap.setConfig(c.config, c.width, c.height, c.rowBytes), c.ok);
        EXPECT_EQ(bitmap.rowBytes(), c.expectedRowBytes);
        // A refused setConfig leaves the bitmap with no config, zero row bytes and zero size.
        EXPECT_EQ(bitmap.config(), c.ok ? c.config : SkBitmap::kNo_Config);
        // The size counts full rows, padding included: the 64-byte row case gives 128 bytes
        // although its pixels fill only 12 per row.
        EXPECT_EQ(bitmap.getSize(),
                  c.ok ? size_t{c.expectedRowBytes} * static_cast<size_t>(c.height) : 0u);
    }
}

TEST(IconBitmap, AllocPixelsNeedsAConfigAndZeroesTheBlock) {
    SkBitmap bitmap;
    // Without a config there is no size to allocate, so setConfig has to come first.
    EXPECT_FALSE(bitmap.allocPixels());
    ASSERT_TRUE(bitmap.setConfig(SkBitmap::kRGB_565_Config, 3, 5));
    ASSERT_TRUE(bitmap.allocPixels(nullptr, nullptr));
    ASSERT_NE(bitmap.getPixels(), nullptr);
    // Covers the row padding too: 5 rows of 8 bytes, 40 in all, where the pixels use 30.
    const std::vector<uint8_t> zeros(bitmap.getSize(), 0);
    EXPECT_EQ(std::memcmp(bitmap.getPixels(), zeros.data(), zeros.size()), 0);
    // A new config drops the old pixels.
    ASSERT_TRUE(bitmap.setConfig(SkBitmap::kARGB_8888_Config, 1, 1));
    EXPECT_EQ(bitmap.getPixels(), nullptr);
}

TEST(IconBitmap, CanCopyToSameConfigOr8888To565) {
    const struct {
        SkBitmap::Config from, to;
        bool can;
    } cases[] = {
        {SkBitmap::kARGB_8888_Config, SkBitmap::kRGB_565_Config, true},
        {SkBitmap::kRGB_565_Config, SkBitmap::kRGB_565_Config, true},
        {SkBitmap::kARGB_8888_Config, SkBitmap::kARGB_8888_Config, true},
        {SkBitmap::kRGB_565_Config, SkBitmap::kARGB_8888_Config, false},
        {SkBitmap::kA8_Config, SkBitmap::kRGB_565_Config, false},
        {SkBitmap::kIndex8_Config, SkBitmap::kIndex8_Config, false},
        {SkBitmap::kNo_Config, SkBitmap::kRGB_565_Config, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        SkBitmap bitmap;
        // setConfig refuses kNo_Config, so that case keeps the bitmap as constructed.
        if (c.from != SkBitmap::kNo_Config) {
            ASSERT_TRUE(bitmap.setConfig(c.from, 2, 2));
        }
        // No pixels were allocated, so the answer depends on the configs alone; copyTo itself also
        // needs source pixels.
        EXPECT_EQ(bitmap.canCopyTo(c.to), c.can);
    }
}

// A 3 x 2 premultiplied 8888 bitmap with distinct pixels.
void Fill8888(SkBitmap* bitmap) {
    // A failed ASSERT leaves only this helper, and the caller goes on with an unfilled bitmap.
    ASSERT_TRUE(bitmap->setConfig(SkBitmap::kARGB_8888_Config, 3, 2));
    ASSERT_TRUE(bitmap->allocPixels());
    uint8_t* pixels = static_cast<uint8_t*>(bitmap->getPixels());
    // 37 is odd, so the products modulo 256 do not repeat within the 24 bytes, and a swapped
    // channel or pixel shows up.
    for (size_t i = 0; i < bitmap->getSize(); ++i) pixels[i] = static_cast<uint8_t>(i * 37);
}

TEST(IconBitmap, CopyToConvertsIntoAPreparedOrAnEmptyBitmap) {
    SkBitmap source;
    Fill8888(&source);

    SkBitmap prepared;
    ASSERT_TRUE(prepared.setConfig(SkBitmap::kRGB_565_Config, 3, 2, 0, kPremul_SkAlphaType));
    ASSERT_TRUE(prepared.allocPixels());
    // Kept to show that copyTo writes into a matching destination's block and does not replace it.
    void* preparedPixels = prepared.getPixels();
    ASSERT_TRUE(source.copyTo(&prepared, SkBitmap::kRGB_565_Config));
    EXPECT_EQ(prepared.getPixels(), preparedPixels) << "written in place";

    // With nothing set up, copyTo has to give the destination its config, dimensions and pixels
    // itself.
    SkBitmap empty;
    ASSERT_TRUE(source.copyTo(&empty, SkBitmap::kRGB_565_Config));
    EXPECT_EQ(empty.config(), SkBitmap::kRGB_565_Config);
    EXPECT_EQ(empty.width(), 3);
    EXPECT_EQ(empty.height(), 2);

    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 3; ++x) {
            const uint8_t* p = static_cast<const uint8_t*>(source.getPixels()) +
                               size_t{source.rowBytes()} * y + size_t{4} * x;
            // Channels lose their low bits without rounding, and the fourth byte is not used.
            // Pixel (1, 0) has bytes 148, 185, 222, which become 18, 46, 27 and pack to 0x95DB.
            const uint16_t expected =
                static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
            EXPECT_EQ(Pixel565(prepared, x, y), expected) << x << "," << y;
            EXPECT_EQ(Pixel565(empty, x, y), expected) << x << "," << y;
        }
    }
}

TEST(IconBitmap, CopyToFailsWithoutSourcePixelsOrSupportedConfig) {
    SkBitmap noPixels;
    // Has a config but no allocPixels call, so there is nothing to copy from.
    ASSERT_TRUE(noPixels.setConfig(SkBitmap::kARGB_8888_Config, 3, 2));
    SkBitmap dst;
    EXPECT_FALSE(noPixels.copyTo(&dst, SkBitmap::kRGB_565_Config));

    SkBitmap source;
    Fill8888(&source);
    EXPECT_FALSE(source.copyTo(nullptr, SkBitmap::kRGB_565_Config));
    EXPECT_FALSE(source.copyTo(&dst, SkBitmap::kA8_Config));
    // The refused copies must not leave the destination half set up.
    EXPECT_EQ(dst.config(), SkBitmap::kNo_Config);
}

TEST(IconStream, ReadsRewindsAndSkipsWithinItsBytes) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    // With false the stream reads the caller's array in place, so the array must outlive the
    // stream.
    SkMemoryStream stream(bytes, sizeof(bytes), false);
    EXPECT_EQ(stream.getMemoryBase(), bytes);
    EXPECT_EQ(stream.getLength(), 5u);
    uint8_t out[8] = {};
    EXPECT_EQ(stream.read(out, 2), 2u);
    EXPECT_EQ(stream.read(nullptr, 1), 1u);  // skips the 3
    // Eight bytes are asked for but two remain; the count returned tells how much of out is new,
    // here 4 and 5 over the earlier 1 and 2.
    EXPECT_EQ(stream.read(out, 8), 2u);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 5);
    EXPECT_TRUE(stream.isAtEnd());
    EXPECT_EQ(stream.read(out, 1), 0u);
    ASSERT_TRUE(stream.rewind());
    EXPECT_FALSE(stream.isAtEnd());
    EXPECT_EQ(stream.read(out, 1), 1u);
    EXPECT_EQ(out[0], 1);
}

TEST(IconStream, CopyDataKeepsItsOwnBytes) {
    std::vector<uint8_t> bytes = {9, 8, 7};
    // With true the stream takes its own copy, so the caller may change or free its bytes
    // afterwards.
    SkMemoryStream stream(bytes.data(), 3, true);
    EXPECT_NE(stream.getMemoryBase(), bytes.data());
    // Overwrites the caller's bytes before the first read; a stream still using them would return
    // zeros.
    bytes.assign(3, 0);
    uint8_t out[3] = {};
    ASSERT_EQ(stream.read(out, 3), 3u);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[2], 7);
}

}  // namespace
