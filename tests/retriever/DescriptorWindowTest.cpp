// A descriptor window that ends a few bytes into a field: reads are not limited to the window,
// so the field is read whole and the file answers as it does through a window that holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"
#include "base/TarnFile.h"
#include "tests/support/RetrieverAnswers.h"
#include "tests/support/TestSupport.h"

namespace TARN {
namespace {

using test::AnswersOfWindow;
using test::RetrieverAnswers;
using test::TempFile;

constexpr size_t kPadding = 700;  // the data source starts this far into the file
const ByteVector kIcon(400, 0x3C);

// Where `pattern` first occurs in `bytes`.
size_t Find(const std::vector<uint8_t>& bytes, const ByteVector& pattern) {
    return static_cast<size_t>(
        std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()) - bytes.begin());
}

TarnFileSpec Movie(bool withIcon) {
    TarnFileSpec plan;
    plan.movie.tracks = {AudioTrack(1, "fra", {}), VideoTrack(2, "eng")};
    plan.movie.tracks[0].handlerName = "A sound handler";
    plan.movie.tracks[0].audio[0].esds->decoderSpecificInfo = AudioSpecificConfig(2, 3, 1);
    UserMetadata movie;
    movie.records = {TextRecord(1, "eng", "A title of some length")};
    if (withIcon) {
        movie.records->push_back(ArtworkRecord(0x0A04, "eng", {{7, 1}}));
        movie.sampleIndex = SampleIndex{0, 0, 7, SampleEntries({kIcon})};
        plan.mtsd = std::vector<ByteVector>{kIcon};
    }
    plan.movie.usmt = movie;
    return plan;
}

TEST(DescriptorWindow, AFieldAcrossTheWindowsEndIsReadWhole) {
    const struct {
        const char* field;
        bool withIcon;
        ByteVector pattern;  // the field's first bytes
    } cases[] = {
        {"text record value", false, Utf16Bytes("A title of some length")},
        {"handler name", false, Utf16Bytes("A sound handler")},
        {"esds payload", false, ByteVector{'e', 's', 'd', 's', 0, 0, 0, 0, 0x03}},
        {"artwork sample", true, kIcon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const TarnWriter bytes = TarnFileBytes(Movie(c.withIcon));
        size_t fieldStart = Find(bytes.Data(), c.pattern);
        ASSERT_LT(fieldStart, bytes.Size());
        if (c.pattern[0] == 'e') fieldStart += 8;  // past the type and version word
        TempFile file(bytes, kPadding, 64);

        const RetrieverAnswers whole =
            AnswersOfWindow(file.fd(), kPadding, static_cast<int64_t>(bytes.Size()));
        ASSERT_TRUE(whole.opened);
        EXPECT_EQ(whole.titles, std::vector<std::string>{"A title of some length"});
        EXPECT_EQ(whole.channels, (std::vector<int>{1, -1}));
        if (c.withIcon) {
            EXPECT_EQ(whole.icon, kIcon);
        }

        for (size_t into : {size_t{0}, size_t{2}, size_t{5}}) {
            SCOPED_TRACE(into);
            EXPECT_EQ(AnswersOfWindow(file.fd(), kPadding, static_cast<int64_t>(fieldStart + into)),
                      whole);
        }
    }
}

// Where the underlying file ends, from the window's start, whatever the window's length.
TEST(DescriptorWindow, TheFileEndIsThatOfTheUnderlyingFile) {
    TempFile file(ByteVector(8000, 0x11), 1000);  // 9000 bytes
    TarnFile window(file.fd(), 1000, 5000);
    EXPECT_EQ(window.GetFileSize(), 5000);
    EXPECT_EQ(window.GetFileEnd(), 8000);
    TarnFile toTheEnd(file.fd(), 1000, -1);
    EXPECT_EQ(toTheEnd.GetFileEnd(), 8000);
    TarnFile path;
    ASSERT_TRUE(path.Open(file.c_str()));
    EXPECT_EQ(path.GetFileEnd(), 9000);
    TarnFile pastTheEnd(file.fd(), 10000, 10);
    EXPECT_EQ(pastTheEnd.GetFileEnd(), -1);
}

}  // namespace
}  // namespace TARN
