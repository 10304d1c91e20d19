// The icon decoder: PNG in every layout to kRGB_565, straight or through premultiplied
// kARGB_8888 and copyTo (both give the same pixels), and refusal of damaged, truncated and
// oversized pictures.
#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "authoring/PngChunks.h"
#include "authoring/PngWriter.h"
#include "base/platform/SkImageDecoder.h"
#include "tests/support/BitmapPixels.h"

namespace TARN {
namespace {

using test::Pixel565;

constexpr SkImageDecoder::Mode kPixels = SkImageDecoder::kDecodePixels_Mode;

// A failed encoding is reported but does not stop the calling test, which goes on with whatever
// bytes the writer left in `png`.
std::vector<uint8_t> Encode(const RgbaImage& image, const PngOptions& options = {}) {
    std::vector<uint8_t> png;
    EXPECT_TRUE(EncodePng(image, options, &png));
    return png;
}

// Decodes `size` bytes of `png` from a heap block of exactly that size, so that ASan sees any
// read past the end, the way the icon operation calls the decoder.
bool Decode(const std::vector<uint8_t>& png, SkBitmap* bitmap, size_t size,
            SkBitmap::Config pref = SkBitmap::kRGB_565_Config, SkImageDecoder::Mode mode = kPixels,
            int sampleSize = 1) {
    // `size` may be less than png.size(), which is how the truncation tests cut a picture, but
    // must not be more, since the copy below reads `size` bytes from the vector. The block is
    // declared before the stream and the decoder, so it is freed after both.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
    std::memcpy(exact.get(), png.data(), size);
    SkMemoryStream stream(exact.get(), static_cast<unsigned int>(size), false);
    std::unique_ptr<SkImageDecoder> decoder(SkImageDecoder::Factory(&stream));
    // Reported as a failure besides returning false. Otherwise a test that expects a damaged
    // picture to be refused would pass just because the factory had not recognised it.
    if (decoder == nullptr) {
        ADD_FAILURE() << "no decoder";
        return false;
    }
    decoder->setSampleSize(sampleSize);
    return decoder->decode(&stream, bitmap, pref, mode);
}

// Decodes the whole vector. A third argument of type SkBitmap::Config selects this overload and a
// size_t selects the one above, because an exact match wins over the conversion from enum to
// integer.
bool Decode(const std::vector<uint8_t>& png, SkBitmap* bitmap,
            SkBitmap::Config pref = SkBitmap::kRGB_565_Config, SkImageDecoder::Mode mode = kPixels,
            int sampleSize = 1) {
    return Decode(png, bitmap, png.size(), pref, mode, sampleSize);
}

// Returns the four bytes of one pixel, compared by the tests as red, green, blue, alpha. The row
// offset uses rowBytes() and not 4 * width, and is computed in size_t. Coordinates are not
// checked, so callers must first have asserted the size of the bitmap.
const uint8_t* Pixel8888(const SkBitmap& bitmap, uint32_t x, uint32_t y) {
    return static_cast<const uint8_t*>(bitmap.getPixels()) + size_t{bitmap.rowBytes()} * y +
           size_t{4} * x;
}

// Drops the low bits without rounding. 200, 100, 50 become 25, 25, 6, and 25 << 11 | 25 << 5 | 6
// is 0xCB26, the value the tables below expect. Arguments must be at most 255, or a channel would
// spill into its neighbour.
uint16_t Rgb565(unsigned r, unsigned g, unsigned b) {
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// Adding 127 makes the integer division round to nearest. Colour 1 at alpha 128 gives 255 / 255 =
// 1, while at alpha 127 it gives 254 / 255 = 0. Alpha 255 returns the colour unchanged and alpha 0
// gives 0.
uint8_t Premultiplied(unsigned colour, unsigned alpha) {
    return static_cast<uint8_t>((colour * alpha + 127) / 255);
}

// The state in which a refused decode has to leave its bitmap: no configuration, no pixels and no
// width, so that nothing half decoded or left from an earlier picture can be taken for a result.
void ExpectEmpty(const SkBitmap& bitmap) {
    EXPECT_EQ(bitmap.config(), SkBitmap::kNo_Config);
    EXPECT_EQ(bitmap.getPixels(), nullptr);
    EXPECT_EQ(bitmap.width(), 0);
}

// All eight signature bytes are needed and are enough: eight bytes with no chunk after them get a
// decoder, seven do not, and one flipped bit is sufficient for refusal.
TEST(IconDecoderFactory, RecognisesOnlyThePngSignature) {
    const std::vector<uint8_t> png = Encode(SolidImage(2, 2, 1, 2, 3));
    std::vector<uint8_t> wrongByte = png;
    wrongByte[4] ^= 0x20;  // "PNg"
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool recognised;
    } cases[] = {
        {"png", png, true},
        {"signature only", {png.begin(), png.begin() + 8}, true},
        {"seven signature bytes", {png.begin(), png.begin() + 7}, false},
        {"empty", {}, false},
        {"one byte changed", wrongByte, false},
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For the empty case data() may be null, so the factory is also tried on a stream that may
        // have no buffer behind it.
        SkMemoryStream stream(c.bytes.data(), static_cast<unsigned int>(c.bytes.size()), false);
        std::unique_ptr<SkImageDecoder> decoder(SkImageDecoder::Factory(&stream));
        EXPECT_EQ(decoder != nullptr, c.recognised);
        // The factory only peeks: the stream is back at its first byte.
        uint8_t first = 0;
        EXPECT_EQ(stream.read(&first, 1), c.bytes.empty() ? 0u : 1u);
        if (!c.bytes.empty()) {
            EXPECT_EQ(first, c.bytes[0]);
        }
    }
}

TEST(IconDecoder, OpaqueRgbDecodesStraightTo565WithTruncatedChannels) {
    // The last two rows stand on either side of the first step of each channel. 7, 3, 7 lose all
    // their bits and give 0, while 8, 4, 8 give one unit in each channel, 1 << 11 | 1 << 5 | 1 =
    // 0x0821. Rounding instead of truncating would turn 7, 3, 7 into the second value.
    const struct {
        uint8_t r, g, b;
        uint16_t expected;
    } colours[] = {
        {255, 0, 0, 0xF800},     {0, 255, 0, 0x07E0}, {0, 0, 255, 0x001F}, {200, 100, 50, 0xCB26},
        {255, 255, 255, 0xFFFF}, {7, 3, 7, 0x0000},   {8, 4, 8, 0x0821},
    };
    const uint32_t count = static_cast<uint32_t>(sizeof(colours) / sizeof(colours[0]));
    // One column for each colour, in two equal rows. Seven 565 pixels take 14 bytes, which is not
    // a multiple of four, so the second row also shows whether row padding is respected.
    RgbaImage image = SolidImage(count, 2, 0, 0, 0);
    for (uint32_t x = 0; x < count; ++x) {
        for (uint32_t y = 0; y < 2; ++y) {
            uint8_t* p = image.At(x, y);
            p[0] = colours[x].r;
            p[1] = colours[x].g;
            p[2] = colours[x].b;
        }
    }
    SkBitmap bitmap;
    ASSERT_TRUE(Decode(Encode(image), &bitmap));
    EXPECT_EQ(bitmap.config(), SkBitmap::kRGB_565_Config);
    EXPECT_EQ(bitmap.alphaType(), kOpaque_SkAlphaType);
    for (uint32_t x = 0; x < count; ++x) {
        for (uint32_t y = 0; y < 2; ++y) {
            EXPECT_EQ(Pixel565(bitmap, x, y), colours[x].expected) << "x " << x << " y " << y;
        }
    }
}

TEST(IconDecoder, RowBytesTimesHeightIsThePixelBlock) {
    // 5 pixels of 565 are 10 bytes; rows are padded to 12.
    const RgbaImage image = GradientImage(5, 3);
    SkBitmap bitmap;
    ASSERT_TRUE(Decode(Encode(image), &bitmap));
    EXPECT_EQ(bitmap.width(), 5);
    EXPECT_EQ(bitmap.height(), 3);
    EXPECT_EQ(bitmap.rowBytes(), 12u);
    EXPECT_EQ(bitmap.getSize(), 36u);
    const uint8_t* pixels = static_cast<const uint8_t*>(bitmap.getPixels());
    for (uint32_t y = 0; y < 3; ++y) {
        // getSize() counts the padding, so anyone who takes the block as a whole gets these two
        // bytes as well. Zeroing them makes the block depend on nothing but the picture.
        EXPECT_EQ(pixels[bitmap.rowBytes() * y + 10], 0) << "padding is zeroed";
        EXPECT_EQ(pixels[bitmap.rowBytes() * y + 11], 0) << "padding is zeroed";
        for (uint32_t x = 0; x < 5; ++x) {
            const uint8_t* p = image.At(x, y);
            EXPECT_EQ(Pixel565(bitmap, x, y), Rgb565(p[0], p[1], p[2])) << x << "," << y;
        }
    }
}

// The icon operation's conversion, step by step.
bool ConvertTo565(const SkBitmap& decoded, SkBitmap* converted) {
    // Asked before `converted` is touched, so a bitmap that cannot be converted leaves the
    // destination as it was.
    if (!decoded.canCopyTo(SkBitmap::kRGB_565_Config)) return false;
    // The configuration and size must be set before allocPixels(), which derives the size of the
    // block from them. A row size of 0 lets the bitmap work out its own.
    converted->setConfig(SkBitmap::kRGB_565_Config, decoded.width(), decoded.height(), 0,
                         kPremul_SkAlphaType);
    if (!converted->allocPixels(nullptr, nullptr)) return false;
    return decoded.copyTo(converted, SkBitmap::kRGB_565_Config, nullptr);
}

TEST(IconDecoder, AlphaIsPremultipliedThenTruncatedTo565EitherWay) {
    // The expected values follow from rounding first and truncating second. Red 255 at alpha 128
    // becomes 128, and 128 >> 3 is 16. Alpha 51 is a fifth of 255, so 100, 200, 40 become 20, 40,
    // 8. White at alpha 1 becomes 1, 1, 1, which 565 cannot tell from black.
    const struct {
        uint8_t r, g, b, a;
        uint8_t premultiplied[4];
        uint16_t expected565;
    } colours[] = {
        {255, 0, 0, 128, {128, 0, 0, 128}, 16 << 11},
        {200, 100, 50, 255, {200, 100, 50, 255}, 0xCB26},
        {200, 100, 50, 0, {0, 0, 0, 0}, 0x0000},
        {100, 200, 40, 51, {20, 40, 8, 51}, (20 >> 3) << 11 | (40 >> 2) << 5 | (8 >> 3)},
        {255, 255, 255, 1, {1, 1, 1, 1}, 0x0000},
    };
    const uint32_t count = static_cast<uint32_t>(sizeof(colours) / sizeof(colours[0]));
    RgbaImage image = SolidImage(count, 1, 0, 0, 0);
    for (uint32_t x = 0; x < count; ++x) {
        // Copies r, g, b and a in one go, which relies on the four being declared next to each
        // other in this order.
        std::memcpy(image.At(x, 0), &colours[x].r, 4);
    }
    const std::vector<uint8_t> png = Encode(image, {PngLayout::kRgba8});
    SkBitmap decoded;
    ASSERT_TRUE(Decode(png, &decoded, SkBitmap::kARGB_8888_Config));
    ASSERT_EQ(decoded.config(), SkBitmap::kARGB_8888_Config);
    EXPECT_EQ(decoded.alphaType(), kPremul_SkAlphaType);
    EXPECT_EQ(decoded.rowBytes(), 4u * count);

    SkBitmap converted;
    ASSERT_TRUE(ConvertTo565(decoded, &converted));
    EXPECT_EQ(converted.width(), count);
    EXPECT_EQ(converted.height(), 1);
    // Preferring kRGB_565 decodes straight to it, with the pixels of the conversion.
    SkBitmap straight;
    // This bitmap has no 8888 step that the test can see, yet it must match the converted one
    // pixel for pixel. A caller may therefore take either route without the icon changing.
    ASSERT_TRUE(Decode(png, &straight));
    ASSERT_EQ(straight.config(), SkBitmap::kRGB_565_Config);
    for (uint32_t x = 0; x < count; ++x) {
        SCOPED_TRACE(x);
        const uint8_t* p = Pixel8888(decoded, x, 0);
        EXPECT_EQ(std::vector<uint8_t>(p, p + 4),
                  std::vector<uint8_t>(colours[x].premultiplied, colours[x].premultiplied + 4));
        EXPECT_EQ(Pixel565(converted, x, 0), colours[x].expected565);
        EXPECT_EQ(Pixel565(straight, x, 0), colours[x].expected565);
    }
}

// A 13 x 11 picture (odd sizes exercise every interlace pass) in every layout the writer has,
// decoded to 565 and to premultiplied 8888.
TEST(IconDecoder, EveryLayoutDecodesToTheSamePixels) {
    // Says which channels the test picture may vary in, so that the layout can hold it without
    // loss. The grey kinds copy red into green and blue, and the alpha kinds get an alpha ramp.
    enum Source { kColour, kGrey, kColourAlpha, kGreyAlpha };
    // In the options the second value turns interlacing on and the third adds the transparent
    // colour key. The palette with tRNS sets no key, because there the alpha belongs to the
    // palette entries and comes from the picture itself.
    const struct {
        const char* name;
        PngOptions options;
        Source source;
        bool keyFirstPixel;  // a tRNS chunk makes the colour of pixel (0, 0) transparent
    } cases[] = {
        {"rgb8", {PngLayout::kRgb8}, kColour, false},
        {"rgb8 interlaced", {PngLayout::kRgb8, true}, kColour, false},
        {"rgb16", {PngLayout::kRgb16}, kColour, false},
        {"grey8", {PngLayout::kGrey8}, kGrey, false},
        {"grey8 interlaced", {PngLayout::kGrey8, true}, kGrey, false},
        {"palette", {PngLayout::kPalette8}, kColour, false},
        {"palette interlaced", {PngLayout::kPalette8, true}, kColour, false},
        {"rgba8", {PngLayout::kRgba8}, kColourAlpha, false},
        {"rgba8 interlaced", {PngLayout::kRgba8, true}, kColourAlpha, false},
        {"rgba16", {PngLayout::kRgba16}, kColourAlpha, false},
        {"grey alpha", {PngLayout::kGreyAlpha8}, kGreyAlpha, false},
        {"palette with tRNS", {PngLayout::kPalette8}, kColourAlpha, false},
        {"rgb8 with tRNS", {PngLayout::kRgb8, false, true}, kColour, true},
        {"grey8 with tRNS", {PngLayout::kGrey8, false, true}, kGrey, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 13 x 11 is 143 pixels, so even when each has its own colour and alpha they fit the 256
        // entries of a palette.
        RgbaImage image = GradientImage(13, 11);
        for (uint32_t y = 0; y < image.height; ++y) {
            for (uint32_t x = 0; x < image.width; ++x) {
                uint8_t* p = image.At(x, y);
                if (c.source == kGrey || c.source == kGreyAlpha) p[1] = p[2] = p[0];
                if (c.source == kColourAlpha || c.source == kGreyAlpha) {
                    // Alpha rises from left to right: 0 in column 0, 6 * 255 / 12 = 127 in the
                    // middle and 255 in column 12. Each row thus has a fully transparent pixel, a
                    // fully opaque one and partial ones between.
                    p[3] = static_cast<uint8_t>(x * 255 / 12);
                }
            }
        }
        PngOptions options = c.options;
        // Taken after the loop above, because the key has to equal the pixel as it is written,
        // with grey already copied into all three channels.
        if (c.keyFirstPixel) {
            options.keyR = image.At(0, 0)[0];
            options.keyG = image.At(0, 0)[1];
            options.keyB = image.At(0, 0)[2];
        }
        const bool alpha = c.source == kColourAlpha || c.source == kGreyAlpha || c.keyFirstPixel;

        const std::vector<uint8_t> png = Encode(image, options);
        SkBitmap bitmap;
        ASSERT_TRUE(Decode(png, &bitmap));
        SkBitmap bitmap8888;
        ASSERT_TRUE(Decode(png, &bitmap8888, SkBitmap::kARGB_8888_Config));
        // The sizes and configurations are asserted before the pixel loops, which would read
        // outside the block of a smaller bitmap.
        for (const SkBitmap* decoded : {&bitmap, &bitmap8888}) {
            ASSERT_EQ(decoded->width(), 13);
            ASSERT_EQ(decoded->height(), 11);
        }
        ASSERT_EQ(bitmap.config(), SkBitmap::kRGB_565_Config);
        ASSERT_EQ(bitmap8888.config(), SkBitmap::kARGB_8888_Config);
        EXPECT_EQ(bitmap8888.alphaType(), alpha ? kPremul_SkAlphaType : kOpaque_SkAlphaType);
        for (uint32_t y = 0; y < image.height; ++y) {
            for (uint32_t x = 0; x < image.width; ++x) {
                const uint8_t* p = image.At(x, y);
                uint8_t a = alpha ? p[3] : 255;
                // A colour key knows nothing of position: each pixel with the red, green and blue
                // of pixel (0, 0) becomes transparent, wherever it is, and the others stay opaque.
                // The picture's own alpha byte plays no part here.
                if (c.keyFirstPixel) a = std::memcmp(p, image.At(0, 0), 3) == 0 ? 0 : 255;
                // The same premultiplied bytes serve both bitmaps, 8888 as they are and 565 after
                // truncation. A transparent pixel is therefore expected as black in 565 and as
                // four zeros in 8888.
                const uint8_t expected[4] = {Premultiplied(p[0], a), Premultiplied(p[1], a),
                                             Premultiplied(p[2], a), a};
                ASSERT_EQ(Pixel565(bitmap, x, y), Rgb565(expected[0], expected[1], expected[2]))
                    << x << "," << y;
                ASSERT_EQ(std::memcmp(Pixel8888(bitmap8888, x, y), expected, 4), 0)
                    << x << "," << y;
            }
        }
    }
}

// Palette pictures are looked up entry by entry; indices past the end of a short palette give
// what libspng's own expansion gives them (opaque black), in both configs.
TEST(IconDecoder, IndicesPastAShortPaletteDecodeAsLibspngExpandsThem) {
    RgbaImage image = SolidImage(6, 2, 10, 20, 30);
    // Makes three colours in twelve pixels: eight of the first, then two each of the second and
    // third at the end of the lower row.
    for (uint32_t x = 2; x < 6; ++x)
        std::memcpy(image.At(x, 1), x < 4 ? "\x50\x60\x70" : "\xF0\xE0\xD0", 3);
    std::vector<uint8_t> png = Encode(image, {PngLayout::kPalette8});
    // A chunk offset points at the four length bytes. The type follows at +4 and the data at +8.
    // Three entries of three bytes make the length 9.
    const size_t plte = FindPngChunk(png, "PLTE");
    ASSERT_NE(plte, kNoPngChunk);
    ASSERT_EQ(PngChunkLength(png, plte), 9u);
    // Keep the first entry only.
    png.erase(png.begin() + static_cast<std::ptrdiff_t>(plte + 8 + 3),
              png.begin() + static_cast<std::ptrdiff_t>(plte + 8 + 9));
    // The length is big-endian and below 256, so changing its last byte from 9 to 3 is enough.
    png[plte + 3] = 3;
    // Comes last, when length and data agree again. With a stale checksum the chunk would be
    // damaged, and the test would no longer be about short palettes.
    FixPngChunkCrc(&png, plte);

    // libspng decodes the same bytes on its own to supply the expected pixels, so the test does
    // not hold a second version of the rule.
    spng_ctx* ctx = spng_ctx_new(0);
    ASSERT_EQ(spng_set_png_buffer(ctx, png.data(), png.size()), 0);
    std::vector<uint8_t> expanded(6 * 2 * 4);
    ASSERT_EQ(spng_decode_image(ctx, expanded.data(), expanded.size(), SPNG_FMT_RGBA8, 0), 0);
    spng_ctx_free(ctx);

    SkBitmap bitmap;
    ASSERT_TRUE(Decode(png, &bitmap));
    SkBitmap bitmap8888;
    ASSERT_TRUE(Decode(png, &bitmap8888, SkBitmap::kARGB_8888_Config));
    int black = 0;
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 6; ++x) {
            const uint8_t* p = &expanded[(size_t{y} * 6 + x) * 4];
            black += p[0] == 0 && p[1] == 0 && p[2] == 0;
            EXPECT_EQ(Pixel565(bitmap, x, y), Rgb565(p[0], p[1], p[2])) << x << "," << y;
            // The reference is not premultiplied, but its pixels are opaque, so both forms have
            // the same bytes.
            EXPECT_EQ(std::memcmp(Pixel8888(bitmap8888, x, y), p, 4), 0) << x << "," << y;
        }
    }
    // Guards against a comparison that proves nothing: if the cut had not taken effect, both
    // decoders would agree on the full palette and no pixel would be black.
    EXPECT_EQ(black, 4) << "the two entries cut from the palette";
}

TEST(IconDecoder, PreferringOtherThan565GivesPremultiplied8888EvenWhenOpaque) {
    SkBitmap bitmap;
    ASSERT_TRUE(
        Decode(Encode(SolidImage(3, 2, 200, 100, 50)), &bitmap, SkBitmap::kARGB_8888_Config));
    EXPECT_EQ(bitmap.config(), SkBitmap::kARGB_8888_Config);
    // At alpha 255 premultiplying changes nothing, so the bytes of the source are expected as they
    // are.
    const uint8_t expected[4] = {200, 100, 50, 255};
    EXPECT_EQ(std::memcmp(Pixel8888(bitmap, 2, 1), expected, 4), 0);
}

// The configuration reported is the one preferred, even for a picture with alpha when 565 is asked
// for. A caller can thus learn the size and format before there is any pixel memory.
TEST(IconDecoder, BoundsModeGivesConfigAndSizeWithoutPixels) {
    const struct {
        const char* name;
        PngLayout layout;
        SkBitmap::Config config;
    } cases[] = {
        {"opaque", PngLayout::kRgb8, SkBitmap::kRGB_565_Config},
        {"alpha", PngLayout::kRgba8, SkBitmap::kRGB_565_Config},
        {"alpha as 8888", PngLayout::kRgba8, SkBitmap::kARGB_8888_Config},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SkBitmap bitmap;
        ASSERT_TRUE(Decode(Encode(GradientImage(160, 120), {c.layout}), &bitmap, c.config,
                           SkImageDecoder::kDecodeBounds_Mode));
        EXPECT_EQ(bitmap.config(), c.config);
        EXPECT_EQ(bitmap.width(), 160);
        EXPECT_EQ(bitmap.height(), 120);
        EXPECT_EQ(bitmap.getPixels(), nullptr);
    }
}

// The size is divided and rounded down: 5 / 2 is 2 and 7 / 2 is 3. Columns 0 and 2 and rows 0, 2
// and 4 are kept, while column 4 and row 6 are dropped although they are multiples of two.
TEST(IconDecoder, SampleSizeKeepsEveryNthPixelOfEveryNthRow) {
    const RgbaImage image = GradientImage(5, 7);
    SkBitmap bitmap;
    ASSERT_TRUE(Decode(Encode(image), &bitmap, SkBitmap::kRGB_565_Config, kPixels, 2));
    ASSERT_EQ(bitmap.width(), 2);
    ASSERT_EQ(bitmap.height(), 3);
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 2; ++x) {
            const uint8_t* p = image.At(2 * x, 2 * y);
            EXPECT_EQ(Pixel565(bitmap, x, y), Rgb565(p[0], p[1], p[2])) << x << "," << y;
        }
    }
    // A sample larger than the picture still leaves one pixel.
    ASSERT_TRUE(Decode(Encode(image), &bitmap, SkBitmap::kRGB_565_Config, kPixels, 16));
    // 5 / 16 and 7 / 16 both round down to 0 and are raised to 1. The bitmap still held the 2 x 3
    // picture, so this also shows a second decode replacing the first.
    EXPECT_EQ(bitmap.width(), 1);
    EXPECT_EQ(bitmap.height(), 1);
}

// The limit is on the pixel count, 4096 x 4096, whatever the shape; only rows wider than
// kMaxIconWidth are refused besides.
TEST(IconDecoderLimits, PicturesUpToThePixelLimitDecode) {
    // 4096 x 4096 and 256 x 65536 are both exactly 16777216 pixels, so the limit itself is still
    // allowed. 4097 x 5 shows that passing 4096 in one direction does not matter.
    const struct {
        uint32_t width, height;
    } sizes[] = {{4097, 5}, {4096, 4096}, {256, 65536}, {SkImageDecoder::kMaxIconWidth, 1}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        SkBitmap bitmap;
        ASSERT_TRUE(Decode(Encode(SolidImage(size.width, size.height, 0, 0, 0)), &bitmap));
        EXPECT_EQ(bitmap.width(), static_cast<int>(size.width));
        EXPECT_EQ(bitmap.height(), static_cast<int>(size.height));
        EXPECT_EQ(Pixel565(bitmap, size.width - 1, size.height - 1), 0x0000);
    }
}

TEST(IconDecoderLimits, PicturesOverTheLimitFail) {
    // One pixel too many, or one column too wide: refused at the header.
    auto claiming = [](uint32_t width, uint32_t height) {
        // Encodes a single row and then rewrites the size in the header, which avoids building a
        // picture of millions of pixels just to have it refused.
        std::vector<uint8_t> png = Encode(SolidImage(width, 1, 9, 9, 9));
        SetPngSize(&png, width, height);
        return png;
    };
    // 4096 x 4097 is 16781312, one row above the limit of 16777216. The column below it exceeds
    // the limit by exactly one pixel.
    const std::vector<uint8_t> square = claiming(4096, 4097);
    const std::vector<uint8_t> tall = claiming(1, 4096 * 4096 + 1);
    // Header and data agree here, so the width is all there is to refuse.
    const std::vector<uint8_t> wide =
        Encode(SolidImage(SkImageDecoder::kMaxIconWidth + 1, 1, 9, 9, 9));
    // Headers that claim far more than their data holds.
    std::vector<uint8_t> huge = Encode(SolidImage(2, 2, 9, 9, 9));
    // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits. A pixel count computed in that width
    // would look small enough to pass.
    SetPngSize(&huge, 65536, 65536);
    std::vector<uint8_t> hugeWithAlpha = Encode(SolidImage(2, 2, 9, 9, 9, 9), {PngLayout::kRgba8});
    SetPngSize(&hugeWithAlpha, 65536, 65536);
    const struct {
        const char* name;
        // The table refers to the vectors above and does not copy them, so they have to outlive
        // it.
        const std::vector<uint8_t>& png;
    } cases[] = {
        {"one row too many", square},
        {"one pixel too many in a column", tall},
        {"one column too wide", wide},
        {"65536 x 65536 header", huge},
        {"65536 x 65536 header with alpha", hugeWithAlpha},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SkBitmap bitmap;
        EXPECT_FALSE(Decode(c.png, &bitmap));
        ExpectEmpty(bitmap);
    }
}

// A stream over a vector that counts what the decoder reads, byte for byte.
class CountingStream : public SkStreamRewindable {
  public:
    // Keeps a reference, so the vector must outlive the stream and must not change size while it
    // is being read.
    explicit CountingStream(const std::vector<uint8_t>& bytes) : mBytes(bytes) {}
    size_t read(void* buffer, size_t size) override {
        // Clamps to what is left, so a read at the end returns 0. mOffset stays at or below the
        // size, which keeps the subtraction from wrapping.
        size = std::min(size, mBytes.size() - mOffset);
        // A null buffer means skip: the offset and the count still advance, so skipped bytes count
        // as consumed.
        if (buffer != nullptr) std::memcpy(buffer, mBytes.data() + mOffset, size);
        mOffset += size;
        consumed += size;
        return size;
    }
    bool isAtEnd() const override { return mOffset == mBytes.size(); }
    bool hasLength() const override { return true; }
    size_t getLength() const override { return mBytes.size(); }
    // Leaves `consumed` alone, so bytes read again after a rewind are counted again.
    bool rewind() override {
        mOffset = 0;
        return true;
    }
    size_t consumed = 0;

  private:
    const std::vector<uint8_t>& mBytes;
    size_t mOffset = 0;
};

TEST(IconDecoderLimits, AHeaderTooBigForItsDataFailsBeforeTheImageData) {
    // Within the size limits, but 2 x 2 pixels of data cannot hold 4096 x 4096: the decoder
    // gives up at the IDAT header instead of allocating the picture and inflating.
    std::vector<uint8_t> png = Encode(GradientImage(2, 2));
    SetPngSize(&png, 4096, 4096);
    CountingStream stream(png);
    std::unique_ptr<SkImageDecoder> decoder(SkImageDecoder::Factory(&stream));
    ASSERT_NE(decoder, nullptr);
    // The factory has already peeked at the signature through this stream. Starting again from 0
    // leaves just the bytes that decode() reads.
    stream.consumed = 0;
    SkBitmap bitmap;
    EXPECT_FALSE(decoder->decode(&stream, &bitmap, SkBitmap::kRGB_565_Config, kPixels));
    // The chunk offset plus 8 covers the length and type of IDAT and none of its data. Giving up
    // earlier would satisfy the bound too.
    EXPECT_LE(stream.consumed, FindPngChunk(png, "IDAT") + 8);
    ExpectEmpty(bitmap);
}

TEST(IconDecoderLimits, AncillaryChunksBeyondTheCacheLimitFail) {
    const std::vector<uint8_t> plain = Encode(SolidImage(4, 4, 1, 2, 3));
    // IHDR starts at 8, right after the signature. Its 13 data bytes and the 12 bytes of length,
    // type and checksum bring the offset to 33, where the next chunk starts.
    const size_t afterHeader = FindPngChunk(plain, "IHDR") + 12 + PngChunkLength(plain, 8);
    // A tEXt chunk (keyword "k", then text) with more text than the decoder keeps.
    const uint32_t length = static_cast<uint32_t>(SkImageDecoder::kMaxChunkCacheBytes + 1);
    std::vector<uint8_t> chunk = {static_cast<uint8_t>(length >> 24),
                                  static_cast<uint8_t>(length >> 16),
                                  static_cast<uint8_t>(length >> 8),
                                  static_cast<uint8_t>(length),
                                  't',
                                  'E',
                                  'X',
                                  't',
                                  'k',
                                  0};
    // 8 bytes of length and type, then the data, whose first two bytes are the keyword and its
    // terminator, then 4 bytes that hold the place of the checksum.
    chunk.resize(8 + size_t{length} + 4, 'x');
    const auto header = plain.begin() + static_cast<std::ptrdiff_t>(afterHeader);
    std::vector<uint8_t> png(plain.begin(), header);
    png.insert(png.end(), chunk.begin(), chunk.end());
    png.insert(png.end(), header, plain.end());
    // With a correct checksum, the size of the chunk is what remains to refuse.
    FixPngChunkCrc(&png, afterHeader);

    SkBitmap bitmap;
    EXPECT_FALSE(Decode(png, &bitmap));
    ExpectEmpty(bitmap);
}

TEST(IconDecoderErrors, TruncatedPicturesFail) {
    const std::vector<uint8_t> png = Encode(GradientImage(40, 30));
    const size_t idat = FindPngChunk(png, "IDAT");
    ASSERT_NE(idat, kNoPngChunk);
    // The cuts move from the front to the back. 20 bytes end four bytes into the data of IHDR, and
    // idat + 6 ends in the middle of the chunk type. The last case drops just IEND, which is 12
    // bytes long because it has no data: the pixels are all there, yet the picture is refused.
    const struct {
        const char* name;
        size_t keep;
    } cases[] = {
        {"signature only", 8},
        {"inside IHDR", 20},
        {"IHDR only", idat},
        {"inside the IDAT header", idat + 6},
        {"inside the IDAT data", idat + 8 + PngChunkLength(png, idat) / 2},
        {"IDAT without its CRC", idat + 8 + PngChunkLength(png, idat)},
        {"IEND missing", png.size() - 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SkBitmap bitmap;
        EXPECT_FALSE(Decode(png, &bitmap, c.keep));
        ExpectEmpty(bitmap);
    }
}

TEST(IconDecoderErrors, CorruptImageDataFails) {
    const std::vector<uint8_t> png = Encode(GradientImage(40, 30));
    const size_t idat = FindPngChunk(png, "IDAT");
    ASSERT_NE(idat, kNoPngChunk);
    const size_t data = idat + 8;
    const uint32_t length = PngChunkLength(png, idat);
    // The zlib stream ends with its four-byte adler32, hence length - 4. An offset equal to the
    // length falls just behind the data and so damages the chunk's own checksum.
    const struct {
        const char* name;
        size_t offset;  // of the four damaged bytes, into the IDAT data (its CRC follows)
        bool fixCrc;
    } cases[] = {
        {"bad zlib header", 0, true},
        {"garbage in the deflate stream", length / 2, true},
        {"bad adler32", length - 4, true},
        {"bad chunk CRC, data intact", length, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> corrupt = png;
        // XOR with a value other than zero changes each of the four bytes, whatever it was.
        for (size_t i = c.offset; i < c.offset + 4; ++i) corrupt[data + i] ^= 0xA5;
        // A corrected checksum lets the damage through to the inflater, so the first three cases
        // test its checks and not the one on the chunk. The last case needs its checksum left
        // wrong.
        if (c.fixCrc) FixPngChunkCrc(&corrupt, idat);
        SkBitmap bitmap;
        EXPECT_FALSE(Decode(corrupt, &bitmap));
        ExpectEmpty(bitmap);
    }
}

TEST(IconDecoderErrors, AFailedDecodeEmptiesAnEarlierPicture) {
    SkBitmap bitmap;
    ASSERT_TRUE(Decode(Encode(GradientImage(8, 8)), &bitmap));
    std::vector<uint8_t> huge = Encode(SolidImage(2, 2, 9, 9, 9));
    SetPngSize(&huge, 65536, 65536);
    // The bitmap still holds the 8 x 8 picture at this point. The refusal comes at the header, and
    // even then the old pixels must go, or a caller could show them as the new icon.
    EXPECT_FALSE(Decode(huge, &bitmap));
    ExpectEmpty(bitmap);
}

}  // namespace
}  // namespace TARN
