// The icon image: the icon record for the device language, the smallest PNG of at least 19200
// pixels among its artworks, decoded to an RGB 5-6-5 frame; and every way that fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "authoring/PngChunks.h"
#include "authoring/PngWriter.h"
#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"
#include "base/platform/Log.h"
#include "base/platform/VideoFrame.h"
#include "tests/support/CaseNames.h"
#include "tests/support/KeysFixture.h"
#include "tests/support/TestSupport.h"

namespace TARN {
namespace {

using test::ByCaseName;
using test::ByPrintedCase;

using test::LogCapture;
using RetrieverOnFile = test::keys::RetrieverWithLanguage;
using Frame = std::unique_ptr<android::VideoFrame>;

constexpr uint32_t kIconImageType = MetadataType::kIconImage;
constexpr uint32_t kIndexId = 7;

struct IconRecord {
    std::string language;
    std::vector<uint32_t> samples;  // MTSD sample numbers, from 1
    // Matches the one sample index that IconFile writes; any other value makes every reference of
    // the record point at an index the file does not have.
    uint32_t indexId = kIndexId;
};

// Movie-level icon records over `artworks`, stored in the MTSD atom in that order.
TarnFileSpec IconFile(const std::vector<IconRecord>& records,
                      const std::vector<ByteVector>& artworks) {
    UserMetadata movie;
    // Engages the list before anything is pushed, so an empty `records` still writes a record list
    // rather than none.
    movie.records.emplace();
    for (const IconRecord& record : records) {
        std::vector<ArtworkRef> references;
        for (uint32_t sample : record.samples) references.push_back({record.indexId, sample});
        movie.records->push_back(ArtworkRecord(kIconImageType, record.language, references));
    }
    // Entries and sample data are built from the same vector in the same order, so sample number n
    // is artworks[n - 1]. The index keeps kIndexId even where a record names another id.
    movie.sampleIndex = SampleIndex{0, 0, kIndexId, SampleEntries(artworks)};
    TarnFileSpec plan;
    plan.movie.usmt = movie;
    plan.mtsd = artworks;
    return plan;
}

// One English icon record holding every artwork, in order.
TarnFileSpec IconFile(const std::vector<ByteVector>& artworks) {
    IconRecord record{"eng", {}};
    for (uint32_t i = 1; i <= artworks.size(); ++i) record.samples.push_back(i);
    return IconFile({record}, artworks);
}

// The default layout stores no alpha, so callers that test transparency must pass another one. A
// failed encoding is reported but does not stop the test.
ByteVector Encode(const RgbaImage& image, PngLayout layout = PngLayout::kRgb8) {
    ByteVector png;
    EXPECT_TRUE(EncodePng(image, PngOptions{layout}, &png));
    return png;
}

ByteVector Png(uint32_t width, uint32_t height) { return Encode(GradientImage(width, height)); }

// Only the claimed dimensions change; the image data still belongs to the original size. Taking
// the PNG by value leaves the caller's copy intact for other cases.
ByteVector WithClaimedSize(ByteVector png, uint32_t width, uint32_t height) {
    SetPngSize(&png, width, height);
    return png;
}

// A count above the current size would append zeros instead of cutting.
ByteVector FirstBytes(ByteVector bytes, size_t count) {
    bytes.resize(count);
    return bytes;
}

// The PNG signature followed by zeros.
ByteVector SignatureOnly(size_t size) {
    ByteVector bytes(size, 0);
    const uint8_t signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::memcpy(bytes.data(), signature, sizeof(signature));
    return bytes;
}

// Long enough to hold a PNG signature and size, so it is turned down for its content and not for
// its length.
ByteVector Jpeg() {
    ByteVector bytes(64, 0);
    const uint8_t start[4] = {0xFF, 0xD8, 0xFF, 0xE0};
    std::memcpy(bytes.data(), start, sizeof(start));
    return bytes;
}

// A PNG whose image data is garbage behind a valid chunk checksum.
ByteVector WithDamagedImageData(ByteVector png) {
    const size_t idat = FindPngChunk(png, "IDAT");
    EXPECT_NE(idat, kNoPngChunk);
    const uint32_t length = PngChunkLength(png, idat);
    // Chunk data starts 8 bytes after the chunk offset, behind the length and type fields. The
    // first two data bytes, the zlib header, are kept so that the damage lies in the compressed
    // stream itself.
    for (uint32_t i = 2; i < length; ++i) png[idat + 8 + i] = static_cast<uint8_t>(0xA5 ^ i);
    // Without a matching checksum the chunk could be rejected before its data is ever
    // decompressed.
    FixPngChunkCrc(&png, idat);
    return png;
}

// Besides collecting the texts, this checks that each line is a warning under the retriever's tag,
// even those whose text begins with "ERROR:".
std::vector<std::string> Lines(const LogCapture& log) {
    std::vector<std::string> texts;
    for (const test::LogLine& line : log.lines()) {
        EXPECT_EQ(line.priority, ANDROID_LOG_WARN) << line.text;
        EXPECT_EQ(line.tag, "TarnMetadataRetriever") << line.text;
        texts.push_back(line.text);
    }
    return texts;
}

// Choice among the artworks of one record

struct ArtworkCase {
    const char* name;
    std::vector<ByteVector> artworks;
    uint32_t width;  // of the decoded icon; 0: no icon
    uint32_t height;
    std::vector<std::string> lines;
};

// googletest finds this overload by argument lookup and prints the name instead of dumping the
// artwork bytes.
void PrintTo(const ArtworkCase& c, std::ostream* os) { *os << c.name; }

class IconArtworkChoice : public ::testing::TestWithParam<ArtworkCase> {};

TEST_P(IconArtworkChoice, IsTheSmallestPngOfAtLeast19200Pixels) {
    const ArtworkCase& c = GetParam();
    RetrieverOnFile retriever(IconFile(c.artworks));
    ASSERT_TRUE(retriever.opened());
    // Created after the file is opened, so that lines logged while parsing do not enter the
    // comparison.
    LogCapture log;
    Frame frame(retriever->getTarnIconImage());
    if (c.width == 0) {
        EXPECT_EQ(frame, nullptr);
    } else {
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->mWidth, c.width);
        EXPECT_EQ(frame->mHeight, c.height);
    }
    // Compares the whole list: a missing, extra or reordered line fails, and an empty list demands
    // silence.
    EXPECT_EQ(Lines(log), c.lines);
}

// Logged when no artwork qualifies, whereas the next text means that one was chosen by its header
// and then could not be decoded.
const char kNoArtwork[] = "ERROR: Failed to retrieve artwork";
const char kDecodeFailed[] = "ERROR: decoder->decode returned false";

// The small image has exactly 160 x 120 = 19200 pixels, so it also pins the lower limit as
// inclusive. Width and height of a PNG end at byte 24, which is why a cut at 23 bytes counts as no
// PNG. A claim of 5000 x 5000 still passes the choice and fails in the decoder, while 65536 x
// 65536 is already dropped by the choice.
std::vector<ArtworkCase> ArtworkCases() {
    const ByteVector small = Png(160, 120);
    const ByteVector large = Png(320, 240);
    return {
        {"ThreeSizes", {Png(100, 100), small, large}, 160, 120, {}},
        {"SmallestWhateverTheOrder", {large, small, Png(100, 100)}, 160, 120, {}},
        {"AllTooSmall", {Png(100, 100), Png(64, 64)}, 0, 0, {kNoArtwork}},
        {"EqualCountsTakeTheFirst", {Png(200, 100), Png(100, 200)}, 200, 100, {}},
        {"JpegBeforePng", {Jpeg(), small}, 160, 120, {"tmpArtList[0] is not PNG Image"}},
        {"ShorterThanTheSignature",
         {FirstBytes(small, 4), small},
         160,
         120,
         {"tmpArtList[0] is not PNG Image"}},
        // Signature but no complete width and height: not read beyond the artwork.
        {"SignatureWithoutSize",
         {SignatureOnly(20), FirstBytes(large, 23), small},
         160,
         120,
         {"tmpArtList[0] is not PNG Image", "tmpArtList[1] is not PNG Image"}},
        {"OnlyASignature",
         {SignatureOnly(20)},
         0,
         0,
         {"tmpArtList[0] is not PNG Image", kNoArtwork}},
        // 65536 x 65537 wraps to 65536 pixels in 32 bits, fewer than 320 x 240.
        {"HugeClaimDoesNotWrap", {large, WithClaimedSize(small, 65536, 65537)}, 320, 240, {}},
        {"ClaimOf2To32Pixels", {WithClaimedSize(small, 65536, 65536)}, 0, 0, {kNoArtwork}},
        {"OversizedHeader", {WithClaimedSize(small, 5000, 5000)}, 0, 0, {kDecodeFailed}},
        {"Truncated", {FirstBytes(small, small.size() / 2)}, 0, 0, {kDecodeFailed}},
        {"DamagedImageData", {WithDamagedImageData(small)}, 0, 0, {kDecodeFailed}},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, IconArtworkChoice, ::testing::ValuesIn(ArtworkCases()),
                         ByCaseName());

// Choice among the icon records by language

struct LanguageCase {
    const char* device;
    std::vector<std::string> records;
    // Position in `records`, from 0.
    unsigned chosen;
};

// Gives for example device_fr_records_eng_fra_chooses_1, made only of letters, digits and
// underscores, as googletest requires of a parameterized test name.
void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << "device_" << c.device << "_records";
    for (const std::string& record : c.records) *os << "_" << record;
    *os << "_chooses_" << c.chosen;
}

class IconLanguageChoice : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(IconLanguageChoice, DeviceThenEnglishThenDefinedThenFirst) {
    const LanguageCase& c = GetParam();
    // Record i holds the only artwork 160 + 10 i pixels wide.
    std::vector<IconRecord> records;
    std::vector<ByteVector> artworks;
    for (uint32_t i = 0; i < c.records.size(); ++i) {
        records.push_back({c.records[i], {i + 1}});
        // Widths run 160, 170, 180 at height 120, so each artwork has at least 19200 pixels and
        // none is turned down for size. The decoded width then tells which record was used.
        artworks.push_back(Png(160 + 10 * i, 120));
    }
    RetrieverOnFile retriever(IconFile(records, artworks), c.device);
    ASSERT_TRUE(retriever.opened());
    Frame frame(retriever->getTarnIconImage());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->mWidth, 160 + 10 * c.chosen);
}

// The cases go down the order of preference: the device language beats an earlier English record,
// the first of two matches wins, English beats an earlier "jpn", a defined language beats an
// earlier "und", and with nothing but "und" the first record is taken.
INSTANTIATE_TEST_SUITE_P(Cases, IconLanguageChoice,
                         ::testing::Values(LanguageCase{"fr", {"eng", "fra"}, 1},
                                           LanguageCase{"fr", {"fra", "eng", "fra"}, 0},
                                           LanguageCase{"ja", {"deu", "eng", "jpn"}, 2},
                                           LanguageCase{"de", {"und", "jpn", "eng"}, 2},
                                           LanguageCase{"de", {"und", "jpn"}, 1},
                                           LanguageCase{"de", {"und", "und"}, 0}),
                         ByPrintedCase());

// The frame and its pixels

uint16_t Pack565(uint8_t r, uint8_t g, uint8_t b) {
    // Low bits are cut off, not rounded: 0x9C, 0x5A, 0x33 become 19, 22, 6 and pack to 0x9AC6.
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100. Alpha 255
// returns the colour unchanged. The product is computed as int, so it does not overflow 8 bits.
uint8_t Premultiplied(uint8_t colour, uint8_t alpha) {
    return static_cast<uint8_t>((colour * alpha + 127) / 255);
}

struct PixelCase {
    const char* name;
    PngLayout layout;
    // False where the layout stores no alpha, so the decoded pixel must come out as if opaque.
    bool keepsAlpha;
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

class IconFrame : public ::testing::TestWithParam<PixelCase> {};

TEST_P(IconFrame, HoldsTruncated565PixelsInPaddedRows) {
    const PixelCase& c = GetParam();
    // 161 pixels of 2 bytes make 322; rows are padded to 324.
    constexpr uint32_t kWidth = 161;
    constexpr uint32_t kHeight = 120;
    constexpr uint32_t kStride = 324;
    struct Probe {
        uint32_t x, y;
        uint8_t r, g, b, a;
    };
    // The probe at 160,119 is the last pixel of the last row; its two bytes start at 324 * 119 +
    // 320 = 38876, just before the final two bytes of padding. The probe 7, 3, 7 must give 0,
    // which a rounding conversion would not.
    const Probe probes[] = {
        {0, 0, 255, 0, 0, 255},        {1, 0, 0, 255, 0, 255},    {2, 0, 0, 0, 255, 255},
        {3, 0, 0x9C, 0x5A, 0x33, 255}, {4, 0, 200, 100, 50, 128}, {160, 119, 255, 255, 255, 255},
        {5, 7, 7, 3, 7, 255},  // below every channel's first step
    };
    // One background colour plus the probes makes eight colours, few enough for the 8-bit palette
    // layout.
    RgbaImage image = SolidImage(kWidth, kHeight, 10, 20, 30);
    for (const Probe& p : probes) {
        uint8_t* pixel = image.At(p.x, p.y);
        pixel[0] = p.r;
        pixel[1] = p.g;
        pixel[2] = p.b;
        pixel[3] = p.a;
    }
    RetrieverOnFile retriever(IconFile({Encode(image, c.layout)}));
    ASSERT_TRUE(retriever.opened());
    Frame frame(retriever->getTarnIconImage());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->mWidth, kWidth);
    EXPECT_EQ(frame->mHeight, kHeight);
    EXPECT_EQ(frame->mDisplayWidth, kWidth);
    EXPECT_EQ(frame->mDisplayHeight, kHeight);
    EXPECT_EQ(frame->mRotationAngle, 0);
    // Fatal on a mismatch, because the pixel reads below rely on this size. It includes the
    // padding of the last row.
    ASSERT_EQ(frame->mSize, kStride * kHeight);
    ASSERT_NE(frame->mData, nullptr);
    for (const Probe& p : probes) {
        // For the half-transparent probe 200, 100, 50 this decides between 100, 50, 25 with alpha
        // and the plain colour without.
        const uint8_t alpha = c.keepsAlpha ? p.a : 255;
        const uint16_t expected = Pack565(Premultiplied(p.r, alpha), Premultiplied(p.g, alpha),
                                          Premultiplied(p.b, alpha));
        uint16_t actual;
        // Copied out bytewise, which avoids reading a byte buffer through a 16-bit pointer; the
        // comparison is in the host's byte order.
        std::memcpy(&actual, frame->mData + kStride * p.y + 2 * p.x, sizeof(actual));
        EXPECT_EQ(actual, expected) << p.x << "," << p.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, IconFrame,
                         ::testing::Values(PixelCase{"Rgb", PngLayout::kRgb8, false},
                                           PixelCase{"Rgba", PngLayout::kRgba8, true},
                                           PixelCase{"Palette", PngLayout::kPalette8, true}),
                         ByCaseName());

// Failures before any artwork is looked at

TEST(IconImage, NeedsADeviceLanguage) {
    // A null device language does not keep the file from opening; it only shows when the icon is
    // asked for.
    RetrieverOnFile retriever(IconFile({Png(160, 120)}), nullptr);
    ASSERT_TRUE(retriever.opened());
    LogCapture log;
    // Wrapping the result in Frame frees it even when the check fails and a frame did come back.
    EXPECT_EQ(Frame(retriever->getTarnIconImage()), nullptr);
    EXPECT_EQ(Lines(log), std::vector<std::string>{"Couldn't get 3 characters device language"});
}

TEST(IconImage, WithoutAParsedFileIsNullAndSilent) {
    TarnWriter noMoov;
    // Has no movie atom, so opening is refused. The second retriever below is never given a file
    // at all.
    noMoov.Begin("ftyp").Fourcc("isom").U32(0).End();
    WriteProf(noMoov, ProfContents{});
    RetrieverOnFile refused(noMoov);
    ASSERT_FALSE(refused.opened());
    TarnMetadataRetriever fresh;
    LogCapture log;
    EXPECT_EQ(Frame(refused->getTarnIconImage()), nullptr);
    EXPECT_EQ(Frame(fresh.getTarnIconImage()), nullptr);
    EXPECT_TRUE(log.lines().empty());
}

TEST(IconImage, MissingRecordsOrArtworksAreLogged) {
    struct Case {
        const char* name;
        TarnFileSpec plan;
        const char* line;
    };
    TarnFileSpec titleOnly;
    titleOnly.movie.usmt = UserMetadata{};
    titleOnly.movie.usmt->records = std::vector<MetadataRecord>{TextRecord(1, "eng", "Title")};
    // The last case shows that the record is chosen by language alone: the English one wins
    // although its reference leads nowhere, and the French one, whose artwork would do, is not
    // tried instead.
    const std::vector<Case> cases = {
        {"no movie metadata", TarnFileSpec{},
         "ERROR: Couldn't get the language list from Tarn content"},
        {"no icon record", titleOnly, "ERROR: Couldn't get the language list from Tarn content"},
        // The chosen record refers to another sample index only.
        {"no artwork of the chosen record",
         IconFile({{"eng", {1}, kIndexId + 1}, {"fra", {1}}}, {Png(160, 120)}),
         "Can't extract TarnIconImage"},
    };
    for (const Case& c : cases) {
        RetrieverOnFile retriever(c.plan);
        ASSERT_TRUE(retriever.opened()) << c.name;
        LogCapture log;
        EXPECT_EQ(Frame(retriever->getTarnIconImage()), nullptr) << c.name;
        EXPECT_EQ(Lines(log), std::vector<std::string>{c.line}) << c.name;
    }
}

}  // namespace
}  // namespace TARN
