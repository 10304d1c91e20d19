// The icon places every artwork of the chosen record inside the file before it reads any: an
// artwork that reaches past the end fails the icon before a header is read or a line about an
// earlier artwork is logged, and an earlier artwork that would do is not decoded.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "authoring/PngWriter.h"
#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"
#include "base/platform/Log.h"
#include "base/platform/VideoFrame.h"
#include "tests/support/KeysFixture.h"
#include "tests/support/TestSupport.h"

namespace TARN {
namespace {

constexpr uint32_t kIndexId = 7;
// Far more than any fixture here holds.
constexpr uint32_t kPastTheEnd = 1u << 30;

ByteVector Png(uint32_t width, uint32_t height) {
    ByteVector png;
    EXPECT_TRUE(EncodePng(GradientImage(width, height), PngOptions{PngLayout::kRgb8}, &png));
    return png;
}

ByteVector Jpeg() {
    ByteVector bytes(64, 0);
    const uint8_t start[4] = {0xFF, 0xD8, 0xFF, 0xE0};
    std::memcpy(bytes.data(), start, sizeof(start));
    return bytes;
}

// One English icon record over every artwork, in order; the sample index entry of the
// artwork at `pastTheEnd` (from 0; -1 for none) claims more bytes than the file holds.
TarnFileSpec IconFile(const std::vector<ByteVector>& artworks, int pastTheEnd) {
    std::vector<ArtworkRef> references;
    for (uint32_t i = 1; i <= artworks.size(); ++i) references.push_back({kIndexId, i});
    UserMetadata movie;
    movie.records =
        std::vector<MetadataRecord>{ArtworkRecord(MetadataType::kIconImage, "eng", references)};
    std::vector<SampleEntry> entries = SampleEntries(artworks);
    if (pastTheEnd >= 0) entries[static_cast<size_t>(pastTheEnd)].size = kPastTheEnd;
    movie.sampleIndex = SampleIndex{0, 0, kIndexId, entries};
    TarnFileSpec plan;
    plan.movie.usmt = movie;
    plan.mtsd = artworks;
    return plan;
}

struct PlacementCase {
    const char* name;
    std::vector<ByteVector> artworks;
    int pastTheEnd;
    uint32_t width;  // of the decoded icon; 0: no icon
    std::vector<std::string> lines;
};

TEST(IconArtworkPlacement, EveryArtworkIsPlacedBeforeAnyIsRead) {
    const std::vector<PlacementCase> cases = {
        // The fixture itself yields an icon when every artwork lies inside the file.
        {"all inside", {Jpeg(), Png(160, 120)}, -1, 160, {"tmpArtList[0] is not PNG Image"}},
        {"a later artwork past the end, after one that is no PNG",
         {Jpeg(), Png(160, 120)},
         1,
         0,
         {"Can't extract TarnIconImage"}},
        {"a later artwork past the end, after one that would do",
         {Png(160, 120), Png(200, 200)},
         1,
         0,
         {"Can't extract TarnIconImage"}},
        {"the first artwork past the end",
         {Png(160, 120), Png(200, 200)},
         0,
         0,
         {"Can't extract TarnIconImage"}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::keys::RetrieverWithLanguage retriever(IconFile(c.artworks, c.pastTheEnd));
        ASSERT_TRUE(retriever.opened());
        test::LogCapture log;
        std::unique_ptr<android::VideoFrame> frame(retriever->getTarnIconImage());
        if (c.width == 0) {
            EXPECT_EQ(frame, nullptr);
        } else {
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->mWidth, c.width);
        }
        std::vector<std::string> lines;
        for (const test::LogLine& line : log.lines()) lines.push_back(line.text);
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
}  // namespace TARN
