/*
 * Checks three sides of the retriever: the order of its virtual operations, the device language it
 * takes from a system property, and how it refuses data sources it cannot open or parse. The
 * interface test turns member pointers into table slots with SlotOf and compares them with their
 * place in a list. The other tests set up a property or a data source, construct a retriever, and
 * read its results together with the log lines held by LogCapture. A capture sees what is logged
 * while it exists, so the place where it is declared decides what a test counts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "authoring/TarnAtomWriter.h"
#include "authoring/TarnWriter.h"
#include "base/platform/Log.h"
#include "retriever/TarnMetadataRetriever.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TestSupport.h"

namespace TARN {
namespace {

using test::ByPrintedCase;

using test::FileWithoutMoov;
using test::LogCapture;
using test::ScopedProperty;
using test::TempFile;

// Hosts call the retriever through its virtual table, so the order of the operations is part
// of the interface. A pointer to a member function is two words, a pointer and an adjustment of
// `this`. For a virtual member the pointer holds the byte offset of its slot in the table; the
// Itanium C++ ABI (x86-64) marks it virtual by adding 1 to that offset, the ARM C++ ABI (32 and
// 64-bit), whose function addresses may be odd, by doubling the adjustment and adding 1.
template <typename Method>
long SlotOf(Method method) {
    static_assert(sizeof(Method) == 2 * sizeof(uintptr_t), "two-word member function pointer");
    uintptr_t words[2];
    std::memcpy(words, &method, sizeof(words));
#if defined(__arm__) || defined(__aarch64__)
    EXPECT_EQ(words[1] & 1u, 1u) << "not a virtual member";
    EXPECT_EQ(words[0] % sizeof(void*), 0u) << "not a slot offset";
#else
    EXPECT_EQ(words[0] % sizeof(void*), 1u) << "not a virtual member";
#endif
    // Division removes the x86-64 mark as well: slot 3 is stored there as 3 * 8 + 1 = 25, and 25 /
    // 8 is 3. On 64-bit ARM the word is 24 and gives 3 directly.
    return static_cast<long>(words[0] / sizeof(void*));
}

TEST(RetrieverInterface, OperationsKeepTheirSlots) {
    using I = TarnMetadataRetrieverInterface;
    // The position in this list is the expected slot, so a new operation belongs after the last
    // one; inserted earlier, it would shift the slots behind it. Overloaded names need the cast,
    // because the bare name does not tell the template which function is meant.
    const long slots[] = {
        SlotOf(static_cast<int (I::*)(const char*)>(&I::setDataSource)),
        SlotOf(static_cast<int (I::*)(int, int64_t, int64_t)>(&I::setDataSource)),
        SlotOf(&I::extractMetadata),
        SlotOf(&I::getTarnMetadataTrackCount),
        SlotOf(&I::getTarnIconImage),
        SlotOf(&I::extractTarnMetadataLanguage),
        SlotOf(static_cast<int (I::*)(int, int, KelList<StringUTF16BE>*)>(&I::extractTarnMetadata)),
        SlotOf(static_cast<int (I::*)(int, int, int, StringUTF16BE*)>(&I::extractTarnMetadata)),
        SlotOf(&I::extractTarnMetadataAtBinary),
        SlotOf(&I::extractTarnIconImage),
        SlotOf(&I::extractTarnWallpaper),
        SlotOf(&I::extractTarnChapterIndex),
        SlotOf(&I::extractTarnTrackProperty),
        SlotOf(&I::extractSampleEntries),
        SlotOf(&I::extractTarnProfile),
        SlotOf(&I::extractTarnArtworkSelectionFlag),
        SlotOf(&I::extractTarnUserDefinedMetadataType),
        SlotOf(&I::extractTarnUserDefinedMetadataTypeLanguage),
        SlotOf(static_cast<int (I::*)(int, int, KelList<unsigned short>*)>(
            &I::extractTarnMetadataEncodingType)),
        SlotOf(static_cast<int (I::*)(int, int, int, unsigned short*)>(
            &I::extractTarnMetadataEncodingType)),
        SlotOf(&I::extractTarnUserDefinedMetadataTypeDescription),
        SlotOf(&I::extractTarnDefaultTrackID),
        SlotOf(&I::extractTarnMovieDurationAndTimescale),
        SlotOf(&I::extractTarnMovieCreationTime),
    };
    for (long i = 0; i < static_cast<long>(sizeof(slots) / sizeof(slots[0])); ++i) {
        EXPECT_EQ(slots[i], i) << "operation " << i + 1;
    }
}

struct LanguageCase {
    const char* property;  // null: unset
    const char* iso3;      // null: no device language
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << (c.property != nullptr ? c.property : "unset");
}

// The plain TEST further down shares this name without clashing: the parameterized cases run under
// the suite Cases/RetrieverDeviceLanguage.
class RetrieverDeviceLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(RetrieverDeviceLanguage, IsTakenFromThePropertyThroughIcu) {
    const LanguageCase c = GetParam();
    // Set before the retriever is made, because that is when the language is taken; the capture
    // also comes first, so that a warning from construction is counted.
    ScopedProperty language("persist.sys.language", c.property);
    LogCapture log;
    TarnMetadataRetriever retriever;
    if (c.iso3 == nullptr) {
        EXPECT_EQ(retriever.deviceLanguage(), nullptr);
        EXPECT_EQ(log.count("Failed to get mISO3Lang!"), 1);
        EXPECT_EQ(log.lines().front().priority, ANDROID_LOG_WARN);
        EXPECT_EQ(log.lines().front().tag, "TarnMetadataRetriever");
    } else {
        ASSERT_NE(retriever.deviceLanguage(), nullptr);
        EXPECT_STREQ(retriever.deviceLanguage(), c.iso3);
        EXPECT_EQ(log.count("Failed to get mISO3Lang!"), 0);
    }
}

// The one-letter value is set but names no language, and ends like the unset property: null and
// one warning.
INSTANTIATE_TEST_SUITE_P(Cases, RetrieverDeviceLanguage,
                         ::testing::Values(LanguageCase{"en", "eng"}, LanguageCase{"fr", "fra"},
                                           LanguageCase{"ja", "jpn"},
                                           LanguageCase{nullptr, nullptr},
                                           LanguageCase{"e", nullptr}),
                         ByPrintedCase());

// A host makes a retriever per file on one thread; each one takes the language the property
// names when it is made, however often the property changes in between.
TEST(RetrieverDeviceLanguage, FollowsThePropertyFromOneRetrieverToTheNext) {
    // The e between fr and ja shows that a failed lookup neither returns the previous fra nor
    // prevents the next jpn.
    const std::pair<const char*, const char*> sequence[] = {
        {"en", "eng"}, {"en", "eng"}, {"fr", "fra"}, {"e", nullptr}, {"ja", "jpn"}, {"en", "eng"}};
    for (const auto& [property, iso3] : sequence) {
        ScopedProperty language("persist.sys.language", property);
        TarnMetadataRetriever retriever;
        if (iso3 == nullptr) {
            EXPECT_EQ(retriever.deviceLanguage(), nullptr) << property;
        } else {
            ASSERT_NE(retriever.deviceLanguage(), nullptr) << property;
            EXPECT_STREQ(retriever.deviceLanguage(), iso3) << property;
        }
    }
}

TEST(RetrieverDataSource, MissingPathFailsWithoutLogging) {
    TarnMetadataRetriever retriever;
    LogCapture log;
    EXPECT_EQ(retriever.setDataSource("/nonexistent/file.tarn"), 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST(RetrieverDataSource, InvalidDescriptorFailsWithoutLogging) {
    TarnMetadataRetriever retriever;
    LogCapture log;
    EXPECT_EQ(retriever.setDataSource(-1, 0, 100), 0);
    EXPECT_TRUE(log.lines().empty());
    retriever.Clear();  // deletes the closed reader without closing anything
}

TEST(RetrieverDataSource, RefusedFileIsLoggedAndClosed) {
    TempFile file(FileWithoutMoov());
    TarnMetadataRetriever retriever;
    LogCapture log;
    // Counted after the file, the retriever and the capture exist, so that a difference can come
    // from setDataSource alone.
    const int before = test::OpenDescriptorCount();
    EXPECT_EQ(retriever.setDataSource(file.c_str()), 0);
    EXPECT_EQ(log.count("Failed to parse 95"), 1);
    EXPECT_EQ(test::OpenDescriptorCount(), before);
    // Key 12 is the MIME type, which a parsed file answers whatever tracks it has; after a refusal
    // even that is null.
    EXPECT_EQ(retriever.extractMetadata(12), nullptr);
}

TEST(RetrieverDataSource, WindowOnADescriptorTheHostMayClose) {
    TempFile file(FileWithoutMoov(), 500, 300);
    TarnMetadataRetriever retriever;
    LogCapture log;
    // Asked for once ahead of the count, so that a descriptor opened by this first request is not
    // taken for a leak.
    file.fd();
    const int before = test::OpenDescriptorCount();
    EXPECT_EQ(
        retriever.setDataSource(file.fd(), 500, static_cast<int64_t>(FileWithoutMoov().Size())), 0);
    EXPECT_EQ(log.count("Failed to parse 95"), 1);  // parsed the window, not the padding
    EXPECT_EQ(test::OpenDescriptorCount(), before);
}

TEST(RetrieverDataSource, EmptyWindowIsRefused) {
    TempFile file(FileWithoutMoov());
    TarnMetadataRetriever retriever;
    LogCapture log;
    // The descriptor is valid and the failure comes from parsing zero bytes, so it is logged,
    // unlike the one for descriptor -1.
    EXPECT_EQ(retriever.setDataSource(file.fd(), 0, 0), 0);
    EXPECT_EQ(log.count("Failed to parse 95"), 1);
}

TEST(RetrieverDataSource, TruncatedFileIsRefusedWithItsCode) {
    TarnWriter w;
    // Six bytes in all: a size field that promises 8 and half of the four-character type, so the
    // file ends inside its first atom header.
    w.U32(8).Bytes({'f', 't'});
    TempFile file(w);
    TarnMetadataRetriever retriever;
    LogCapture log;
    EXPECT_EQ(retriever.setDataSource(file.c_str()), 0);
    EXPECT_EQ(log.count("Failed to parse -1"), 1);
}

}  // namespace
}  // namespace TARN
