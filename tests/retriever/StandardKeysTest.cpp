// The standard metadata keys: date, title by language, duration, track count, MIME type, media
// flags, visual size and the protected brand; their caching; and the UTF-16BE to UTF-8
// conversion behind the title.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"
#include "base/platform/Log.h"
#include "retriever/TarnMetadataRetriever.h"
#include "tests/support/CaseNames.h"
#include "tests/support/KeysFixture.h"
#include "tests/support/TestSupport.h"

namespace TARN {
namespace {

using test::ByCaseName;
using test::ByPrintedCase;

using test::LogCapture;
using RetrieverOnFile = test::keys::RetrieverWithLanguage;

// These numbers go straight into extractMetadata. UnknownKeysAreNull lists numbers that must have
// no answer, so a key added here has to be left out of that list.
constexpr int kDate = 5;
constexpr int kTitle = 7;
constexpr int kDuration = 9;
constexpr int kNumTracks = 10;
constexpr int kMimeType = 12;
constexpr int kHasAudio = 16;
constexpr int kHasVideo = 17;
constexpr int kVideoWidth = 18;
constexpr int kVideoHeight = 19;
constexpr int kProtected = 22;

// The answer as a string, "<null>" for none, so that expectations read as one value.
std::string Text(const char* answer) { return answer != nullptr ? answer : "<null>"; }

TarnFileSpec WithMovieRecords(const std::vector<MetadataRecord>& records) {
    TarnFileSpec plan;
    // The user metadata is optional and starts out unset; it must hold a value before its records
    // can be assigned. A plain TarnFileSpec therefore stands for a movie without user metadata.
    plan.movie.usmt = UserMetadata{};
    plan.movie.usmt->records = records;
    return plan;
}

// Date

struct DateCase {
    // Version 0 stores the time in 32 bits and version 1 in 64, so a creation time above
    // 4294967295 needs version 1.
    uint8_t mvhdVersion;
    uint64_t creationTime;  // seconds since 1904
    const char* date;
};

void PrintTo(const DateCase& c, std::ostream* os) {
    *os << "mvhd" << int(c.mvhdVersion) << "_" << c.creationTime << "s";
}

class DateKey : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateKey, IsTheCreationTimeInUtc) {
    const DateCase c = GetParam();
    TarnFileSpec plan;
    plan.movie.version = c.mvhdVersion;
    plan.movie.creationTime = c.creationTime;
    RetrieverOnFile retriever(plan);
    ASSERT_TRUE(retriever.opened());
    EXPECT_EQ(Text(retriever->extractMetadata(kDate)), c.date);
}

// From 1904 to 1970 are 66 years with 17 leap days: 24107 days * 86400 = 2082844800 seconds, the
// second case. 5097600 seconds are 59 days, the 31 of January and 28 of February, and so land on
// the leap day of 1904. In the last case 4294967296 is one more than 32 bits hold; the time then
// counts as 0 and the date is the start of 1904, not null.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateKey,
    ::testing::Values(DateCase{0, 0, "19040101T000000.000Z"},
                      DateCase{0, 2082844800, "19700101T000000.000Z"},
                      DateCase{0, 3453120000, "20130603T160000.000Z"},
                      // Leap days, and the last second before the Unix epoch.
                      DateCase{0, 5097600, "19040229T000000.000Z"},
                      DateCase{0, 3034627200, "20000229T000000.000Z"},
                      DateCase{0, 3034713600, "20000301T000000.000Z"},
                      DateCase{0, 2082844799, "19691231T235959.000Z"},
                      // From 2038-01-19 03:14:08 on a 32-bit time would wrap to 1901.
                      DateCase{0, 4230328447, "20380119T031407.000Z"},
                      DateCase{0, 4230328448, "20380119T031408.000Z"},
                      DateCase{0, 4294967295, "20400206T062815.000Z"},
                      // A version-1 header gives its creation time when it fits 32 bits.
                      DateCase{1, 3453120000, "20130603T160000.000Z"},
                      DateCase{1, 4294967296, "19040101T000000.000Z"}),
    ByPrintedCase());

// Duration

struct DurationCase {
    uint64_t duration;  // as stored in a version-1 mvhd
    uint32_t timescale;
    const char* milliseconds;
};

void PrintTo(const DurationCase& c, std::ostream* os) {
    *os << c.duration << "_at_" << c.timescale;
}

class DurationKey : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DurationKey, IsMillisecondsTruncatedAndLogged) {
    const DurationCase c = GetParam();
    TarnFileSpec plan;
    plan.movie.version = 1;
    plan.movie.duration = c.duration;
    plan.movie.timescale = c.timescale;
    RetrieverOnFile retriever(plan);
    ASSERT_TRUE(retriever.opened());
    LogCapture log;
    EXPECT_EQ(Text(retriever->extractMetadata(kDuration)), c.milliseconds);
    // The log shows the stored values, not the milliseconds, and the duration as a signed number:
    // 0xFFFFFFFFFFFFF830 appears as -2000.
    const std::string line =
        "extractMetadata(Duration) : duration=" + std::to_string(static_cast<int64_t>(c.duration)) +
        ", timeScale=" + std::to_string(c.timescale);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, line);
    EXPECT_EQ(log.lines()[0].priority, ANDROID_LOG_DEBUG);
    EXPECT_EQ(log.lines()[0].tag, "TarnMetadataRetriever");
}

// 2^62 * 1000 does not fit in 64 bits, but 2^62 / 1000 = 4611686018427387.9 does, so an
// intermediate overflow must not cost the answer. A timescale of 0 has no answer.
// 0xFFFFFFFFFFFFFC17 is -1001, and -33.4 becomes -33 where rounding down would give -34. In the
// last case 2^63 - 1 is 2^31 whole seconds at a timescale of 2^32 - 1, with 2^31 - 1 left over;
// that gives 2147483648000 ms plus 499.99 ms cut to 499.
INSTANTIATE_TEST_SUITE_P(
    Cases, DurationKey,
    ::testing::Values(DurationCase{1001, 30000, "33"}, DurationCase{90000, 600, "150000"},
                      DurationCase{0, 1000, "0"}, DurationCase{5000, 0, "<null>"},
                      // D x 1000 leaves 64 bits, the milliseconds do not.
                      DurationCase{4611686018427387904ull, 1000000, "4611686018427387"},
                      DurationCase{9223372036854775807ull, 1000, "9223372036854775807"},
                      // The milliseconds themselves leave 64 bits.
                      DurationCase{9223372036854775807ull, 999, "<null>"},
                      // A stored duration with the top bit set is negative, and truncated
                      // toward zero.
                      DurationCase{0xFFFFFFFFFFFFF830ull, 1000, "-2000"},
                      DurationCase{0xFFFFFFFFFFFFFC17ull, 30000, "-33"},
                      DurationCase{0x8000000000000000ull, 1000, "-9223372036854775808"},
                      DurationCase{0x8000000000000000ull, 999, "<null>"},
                      // The largest timescale and a remainder just short of it.
                      DurationCase{0xFFFFFFFEull, 0xFFFFFFFFu, "999"},
                      DurationCase{0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFFu, "2147483648499"}),
    ByPrintedCase());

TEST(DurationKey, WithoutAnAnswerIsAskedAgain) {
    TarnFileSpec plan;
    plan.movie.timescale = 0;
    RetrieverOnFile retriever(plan);
    ASSERT_TRUE(retriever.opened());
    LogCapture log;
    EXPECT_EQ(retriever->extractMetadata(kDuration), nullptr);
    EXPECT_EQ(retriever->extractMetadata(kDuration), nullptr);
    // Two lines for two calls: the query logs even when it has no answer, and a null result is not
    // cached but worked out anew.
    EXPECT_EQ(log.count("extractMetadata(Duration) : duration=0, timeScale=0"), 2);
}

TEST(DurationKey, PrefersTheFragmentDuration) {
    TarnFileSpec plan;
    plan.movie.timescale = 1000;
    plan.movie.duration = 10;
    // The fragment duration counts in the movie timescale too: 90000 units at 1000 a second are
    // 90000 ms, against 10 ms from the movie header.
    plan.movie.mvex = MvexSpec{MehdSpec{0, 90000}};
    RetrieverOnFile retriever(plan);
    ASSERT_TRUE(retriever.opened());
    EXPECT_EQ(Text(retriever->extractMetadata(kDuration)), "90000");
}

// Title

struct TitleCase {
    const char* name;
    const char* deviceLanguage;  // null: none
    std::vector<MetadataRecord> records;
    const char* title;
    std::vector<std::string> warnings;  // in order
};

MetadataRecord RawTitle(const std::string& language) {
    // A type 1 record that counts as a title but carries no text. Its bytes would read as A in
    // UTF-16BE, so a query that took them for text would show up as a title A.
    MetadataRecord record = RawRecord(1, {0x00, 0x41});
    record.language = language;
    return record;
}

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class TitleKey : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleKey, FollowsTheLanguagePreference) {
    const TitleCase& c = GetParam();
    RetrieverOnFile retriever(WithMovieRecords(c.records), c.deviceLanguage);
    ASSERT_TRUE(retriever.opened());
    // Declared after the retriever is open, so that the list holds just what the title query logs.
    LogCapture log;
    EXPECT_EQ(Text(retriever->extractMetadata(kTitle)), c.title);
    std::vector<std::string> warnings;
    for (const test::LogLine& line : log.lines()) {
        EXPECT_EQ(line.priority, ANDROID_LOG_WARN) << line.text;
        warnings.push_back(line.text);
    }
    EXPECT_EQ(warnings, c.warnings);
}

const char kNoSystemLanguage[] = "Failed to get system language";

// The order of preference is the first title with text in the device language, then the first
// English one, then the first in the file. Device ja is matched as jpn: with a raw jpn record
// ahead of a text one the answer is Second. In OtherTypesAreNotCounted jpn is number 1 among the
// titles, counting from 0, but number 2 in the whole record list; mixing the two counts would pick
// Hello. NoTitleRecord and NoTitleText both give null and differ in the warning: one has no title
// to list, the other a title without text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleKey,
    ::testing::Values(
        TitleCase{"DeviceLanguage",
                  "ja",
                  {TextRecord(1, "eng", "Hello"), TextRecord(1, "jpn", "日本語")},
                  "日本語",
                  {}},
        TitleCase{"EnglishWhenTheDeviceLanguageIsMissing",
                  "fr",
                  {TextRecord(1, "deu", "Hallo"), TextRecord(1, "eng", "Hello"),
                   TextRecord(1, "spa", "Hola")},
                  "Hello",
                  {}},
        TitleCase{"FirstWithoutDeviceLanguageOrEnglish",
                  "fr",
                  {TextRecord(1, "deu", "Hallo"), TextRecord(1, "spa", "Hola")},
                  "Hallo",
                  {}},
        TitleCase{"FirstEnglishOfSeveral",
                  "fr",
                  {TextRecord(1, "deu", "Hallo"), TextRecord(1, "eng", "One"),
                   TextRecord(1, "eng", "Two")},
                  "One",
                  {}},
        TitleCase{"EnglishDevice",
                  "en",
                  {TextRecord(1, "deu", "Hallo"), TextRecord(1, "eng", "Hello")},
                  "Hello",
                  {}},
        TitleCase{"NoDeviceLanguageTakesEnglish",
                  nullptr,
                  {TextRecord(1, "deu", "Hallo"), TextRecord(1, "eng", "Hello")},
                  "Hello",
                  {kNoSystemLanguage}},
        TitleCase{"NoDeviceLanguageNorEnglishTakesTheFirst",
                  nullptr,
                  {TextRecord(1, "deu", "Hallo"), TextRecord(1, "spa", "Hola")},
                  "Hallo",
                  {kNoSystemLanguage}},
        TitleCase{"DeviceLanguageRecordWithoutTextIsPassedOver",
                  "ja",
                  {RawTitle("jpn"), TextRecord(1, "jpn", "Second")},
                  "Second",
                  {}},
        TitleCase{"DeviceLanguageWithoutTextFallsBackToEnglish",
                  "ja",
                  {TextRecord(1, "deu", "Hallo"), RawTitle("jpn"), TextRecord(1, "eng", "Hello")},
                  "Hello",
                  {}},
        TitleCase{"OtherTypesAreNotCounted",
                  "ja",
                  {TextRecord(2, "jpn", "Not a title"), TextRecord(1, "eng", "Hello"),
                   TextRecord(1, "jpn", "Title")},
                  "Title",
                  {}},
        TitleCase{"NoTitleRecord",
                  "en",
                  {TextRecord(2, "eng", "Not a title")},
                  "<null>",
                  {"Failed to get languageList from TarnMetadataRetriever"}},
        TitleCase{"NoTitleText", "en", {RawTitle("eng")}, "<null>", {"Couldn't find the title"}}),
    ByCaseName());

TEST(TitleKey, WithoutMovieMetadataIsNull) {
    RetrieverOnFile retriever(TarnFileSpec{});
    ASSERT_TRUE(retriever.opened());
    LogCapture log;
    EXPECT_EQ(retriever->extractMetadata(kTitle), nullptr);
    EXPECT_EQ(log.count("Failed to get languageList from TarnMetadataRetriever"), 1);
}

// Surrogates

MetadataRecord TitleUnits(const ByteVector& utf16be) {
    // The empty text gives the record its type, language and form; the units then replace it, so a
    // test decides the exact bytes.
    MetadataRecord record = TextRecord(1, "eng", "");
    record.value = utf16be;
    return record;
}

// The pair D83D DE00 decodes as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes
// in UTF-8.
TEST(TitleKey, SurrogatePairBecomesOneFourByteCharacter) {
    // U+1F600 between A and B.
    RetrieverOnFile retriever(
        WithMovieRecords({TitleUnits({0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x42})}));
    ASSERT_TRUE(retriever.opened());
    // The expected literal is split because B is a hexadecimal digit and would become part of the
    // escape before it.
    EXPECT_EQ(Text(retriever->extractMetadata(kTitle)),
              "A\xF0\x9F\x98\x80"
              "B");
}

struct UnitsCase {
    const char* name;
    ByteVector utf16be;
    std::string utf8;
};

void PrintTo(const UnitsCase& c, std::ostream* os) { *os << c.name; }

class Utf16Conversion : public ::testing::TestWithParam<UnitsCase> {};

// An unpaired surrogate is an illegal sequence; the converter substitutes U+FFFD for it and
// goes on with the next unit.
TEST_P(Utf16Conversion, SubstitutesUnpairedSurrogates) {
    const UnitsCase& c = GetParam();
    RetrieverOnFile retriever(TarnFileSpec{});
    StringUTF16BE text(const_cast<uint8_t*>(c.utf16be.data()),
                       static_cast<uint32_t>(c.utf16be.size()));
    char* utf8 = retriever->addUTF16BEStringTag(&text);
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(std::string(utf8), c.utf8);
    // The buffer belongs to the caller and is released as an array.
    delete[] utf8;
}

// U+FFFD in UTF-8. One two-byte unit grows to three bytes here, which is the largest growth a unit
// can cause: a surrogate pair turns four bytes into four.
const std::string kReplacement = "\xEF\xBF\xBD";

// A lead surrogate is replaced alone, so the ordinary unit after it survives: D800 0042 gives the
// replacement and then B. A trail before a lead is two separate errors and gives two replacements.
// The last case needs 3 units * 3 bytes = 9 bytes and one more for the terminator.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16Conversion,
    ::testing::Values(
        UnitsCase{"LeadBeforeAnOrdinaryUnit",
                  {0x00, 0x41, 0xD8, 0x00, 0x00, 0x42},
                  "A" + kReplacement + "B"},
        UnitsCase{"LoneTrail", {0x00, 0x41, 0xDC, 0x00, 0x00, 0x42}, "A" + kReplacement + "B"},
        UnitsCase{"LeadAtTheEnd", {0x00, 0x41, 0xD8, 0x00}, "A" + kReplacement},
        UnitsCase{"TrailBeforeLead", {0xDE, 0x00, 0xD8, 0x3D}, kReplacement + kReplacement},
        // Three UTF-8 bytes for every unit: the buffer's worst case, full up to the terminator.
        UnitsCase{"OnlyThreeByteCharacters",
                  {0xFF, 0xFD, 0x30, 0x42, 0xDC, 0x01},
                  "\xEF\xBF\xBD\xE3\x81\x82" + kReplacement}),
    ByCaseName());

// The converters are kept from one text to the next: a lead surrogate at the end of one text
// is not completed by a trail at the start of the next.
TEST(Utf16Conversion, NothingCarriesOverFromOneTextToTheNext) {
    RetrieverOnFile retriever(TarnFileSpec{});
    // Joined together, the end of the first text and the start of the second, D83D DE00, would
    // form U+1F600. The third text is that pair in one piece.
    const std::pair<ByteVector, std::string> texts[] = {
        {{0x00, 0x41, 0xD8, 0x3D}, "A" + kReplacement},
        {{0xDE, 0x00, 0x00, 0x42}, kReplacement + "B"},
        {{0xD8, 0x3D, 0xDE, 0x00}, "\xF0\x9F\x98\x80"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& [units, expected] : texts) {
            StringUTF16BE text(const_cast<uint8_t*>(units.data()),
                               static_cast<uint32_t>(units.size()));
            char* utf8 = retriever->addUTF16BEStringTag(&text);
            ASSERT_NE(utf8, nullptr);
            EXPECT_EQ(std::string(utf8), expected);
            delete[] utf8;
        }
    }
}

// A host's thread-local object that converts a text as the thread ends, after the thread's
// own converters are closed, gets its text all the same.
TEST(Utf16Conversion, AConversionAfterTheThreadsConvertersAreClosedStillWorks) {
    std::string converted;
    std::thread([&] {
        struct ConvertsAtThreadEnd {
            std::string* out = nullptr;
            ~ConvertsAtThreadEnd() {
                TarnMetadataRetriever retriever;
                const ByteVector units = {0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00};
                StringUTF16BE text(const_cast<uint8_t*>(units.data()),
                                   static_cast<uint32_t>(units.size()));
                char* utf8 = retriever.addUTF16BEStringTag(&text);
                *out = utf8 != nullptr ? utf8 : "(none)";
                delete[] utf8;
            }
        };
        // Made before the thread's first conversion, so destroyed after its converters.
        thread_local ConvertsAtThreadEnd late;
        // The destructor writes into the string of the test function, which is still alive because
        // the test waits in join.
        late.out = &converted;
        TarnMetadataRetriever retriever;
        // This conversion makes the thread set up its converters; without it there would be
        // nothing to close before the destructor of late runs.
        const ByteVector units = {0x00, 0x42};
        StringUTF16BE text(const_cast<uint8_t*>(units.data()), static_cast<uint32_t>(units.size()));
        char* utf8 = retriever.addUTF16BEStringTag(&text);
        ASSERT_NE(utf8, nullptr);
        EXPECT_STREQ(utf8, "B");
        delete[] utf8;
    }).join();
    EXPECT_EQ(converted, "A\xF0\x9F\x98\x80");
}

TEST(Utf16Conversion, EmptyTextGivesNoBuffer) {
    RetrieverOnFile retriever(TarnFileSpec{});
    StringUTF16BE empty;
    // An empty text gives null rather than an empty string, so callers have to test the result
    // before they read it.
    EXPECT_EQ(retriever->addUTF16BEStringTag(&empty), nullptr);
    EXPECT_EQ(retriever->addUTF16BEStringTag(nullptr), nullptr);
}

// Language codes

TEST(LanguageCodes, TwoLettersBecomeThree) {
    RetrieverOnFile retriever(TarnFileSpec{});
    struct Case {
        const char* iso2;
        int result;
        const char* iso3;  // what the output holds afterwards
    };
    // Just the first two letters count, so enGB gives eng. A failure returns 0 and leaves the
    // output as it was, dashes included; zz has the right length but names no language.
    for (const Case& c :
         {Case{"en", 1, "eng"}, Case{"fr", 1, "fra"}, Case{"enGB", 1, "eng"},
          Case{"jaXX", 1, "jpn"}, Case{"e", 0, "---"}, Case{"", 0, "---"}, Case{"zz", 0, "---"}}) {
        char iso2[8];
        std::snprintf(iso2, sizeof(iso2), "%s", c.iso2);
        // Three letters and the terminator. The dashes show whether a failed call wrote anything.
        char iso3[4] = {'-', '-', '-', '\0'};
        EXPECT_EQ(retriever->ISO2LanguageToISO3Language(iso2, iso3), c.result) << c.iso2;
        EXPECT_STREQ(iso3, c.iso3) << c.iso2;
    }
}

// Track count, media flags, visual size and brand

TEST(TrackKeys, CountAndMediaFlags) {
    struct Case {
        std::vector<TrackSpec> tracks;
        const char* count;
        const char* hasAudio;
        const char* hasVideo;
    };
    // Starts as a video track and changes nothing but the handler, so the absent video flag shows
    // that the handler decides. The track still counts as 1.
    TrackSpec graphics = VideoTrack(1);
    graphics.handler = "GRAP";
    // A flag that does not apply is null, not "no", so a caller tests whether there is an answer.
    const std::vector<Case> cases = {
        {{graphics}, "1", "<null>", "<null>"},
        {{AudioTrack(1)}, "1", "yes", "<null>"},
        {{VideoTrack(1)}, "1", "<null>", "yes"},
        {{VideoTrack(1), AudioTrack(2, "eng"), AudioTrack(3, "fra")}, "3", "yes", "yes"},
    };
    for (const Case& c : cases) {
        TarnFileSpec plan;
        plan.movie.tracks = c.tracks;
        RetrieverOnFile retriever(plan);
        ASSERT_TRUE(retriever.opened());
        EXPECT_EQ(Text(retriever->extractMetadata(kNumTracks)), c.count);
        EXPECT_EQ(Text(retriever->extractMetadata(kHasAudio)), c.hasAudio) << c.count;
        EXPECT_EQ(Text(retriever->extractMetadata(kHasVideo)), c.hasVideo) << c.count;
        // The MIME type is the same even for a file whose one track is audio or graphics.
        EXPECT_EQ(Text(retriever->extractMetadata(kMimeType)), "video/vnd.brevan.qvf");
    }
}

TEST(VisualSizeKeys, ComeFromTheFirstVprfUncorrected) {
    TarnFileSpec plan;
    // The size packs width and height in 16 bits each: 0x0780 = 1920 and 0x0438 = 1080. The record
    // with ID 2 stands first, so position decides and not the ID. A 4:3 correction would make the
    // width 1920 * 4 / 3 = 2560; the key gives the stored 1920.
    VprfRecord first;
    first.id = 2;
    first.visualSize = 0x07800438;
    first.pixelAspectRatio = 0x00040003;
    VprfRecord second;
    second.id = 1;
    second.visualSize = 0x02D00240;
    plan.prof.vprfs = {first, second};
    RetrieverOnFile retriever(plan);
    ASSERT_TRUE(retriever.opened());
    EXPECT_EQ(Text(retriever->extractMetadata(kVideoWidth)), "1920");
    EXPECT_EQ(Text(retriever->extractMetadata(kVideoHeight)), "1080");
}

TEST(VisualSizeKeys, WithoutVprfAreNull) {
    RetrieverOnFile retriever(TarnFileSpec{});
    ASSERT_TRUE(retriever.opened());
    EXPECT_EQ(retriever->extractMetadata(kVideoWidth), nullptr);
    EXPECT_EQ(retriever->extractMetadata(kVideoHeight), nullptr);
}

TEST(ProtectedKey, IsTheQtrbMajorBrand) {
    // The brand must match in its four characters and in their case; the near misses differ in the
    // last letter. Another brand gives null, not 0.
    for (const auto& [brand, answer] : std::vector<std::pair<std::string, std::string>>{
             {"QTRB", "1"}, {"isom", "<null>"}, {"QTRb", "<null>"}, {"QTRA", "<null>"}}) {
        TarnFileSpec plan;
        plan.brand = brand;
        RetrieverOnFile retriever(plan);
        ASSERT_TRUE(retriever.opened());
        EXPECT_EQ(Text(retriever->extractMetadata(kProtected)), answer) << brand;
    }
}

TEST(ProtectedKey, WithoutFtypIsNull) {
    // A file without ftyp still parses, as the opened check shows; it merely has no brand to
    // compare.
    TarnWriter w;
    WriteProf(w, ProfContents{});
    WriteMoov(w, MovieSpec{});
    RetrieverOnFile retriever(w);
    ASSERT_TRUE(retriever.opened());
    EXPECT_EQ(retriever->extractMetadata(kProtected), nullptr);
    EXPECT_EQ(Text(retriever->extractMetadata(kMimeType)), "video/vnd.brevan.qvf");
}

// Keys without an answer, and caching

TEST(MetadataKeys, UnknownKeysAreNull) {
    RetrieverOnFile retriever(WithMovieRecords({TextRecord(1, "eng", "Title")}));
    ASSERT_TRUE(retriever.opened());
    for (int key : {-1, 0, 4, 6, 8, 11, 13, 14, 15, 20, 21, 23, 100}) {
        EXPECT_EQ(retriever->extractMetadata(key), nullptr) << key;
    }
}

TEST(MetadataKeys, AllNullBeforeASuccessfulParse) {
    TarnMetadataRetriever fresh;
    // The brand QTRB would answer the protected key if the tree of the refused file were
    // consulted; without a moov the parse fails and the key must stay null.
    TarnWriter noMoov;
    noMoov.Begin("ftyp").Fourcc("QTRB").U32(0).End();
    WriteProf(noMoov, ProfContents{});
    RetrieverOnFile refused(noMoov);
    ASSERT_FALSE(refused.opened());
    for (int key = 0; key <= 24; ++key) {
        EXPECT_EQ(fresh.extractMetadata(key), nullptr) << key;
        EXPECT_EQ(refused->extractMetadata(key), nullptr) << key;
    }
}

TEST(MetadataKeys, CachedAnswersKeepTheirPointerAndLogNothing) {
    TarnFileSpec plan = WithMovieRecords({TextRecord(1, "eng", "Title")});
    plan.movie.creationTime = 3453120000;
    plan.movie.duration = 90000;
    plan.movie.timescale = 600;
    VprfRecord vprf;
    vprf.visualSize = 0x07800438;
    plan.prof.vprfs = {vprf};
    RetrieverOnFile retriever(plan, nullptr);  // the title logs its missing device language
    ASSERT_TRUE(retriever.opened());
    for (int key : {kDate, kTitle, kDuration, kNumTracks, kVideoWidth, kVideoHeight}) {
        const char* first = retriever->extractMetadata(key);
        ASSERT_NE(first, nullptr) << key;
        // A copy, because comparing the pointer alone would not notice a second call that rewrote
        // the same buffer.
        const std::string text = first;
        // The duration query logs a line on its first call, so the capture starts after it.
        LogCapture log;
        EXPECT_EQ(retriever->extractMetadata(key), first) << key;
        EXPECT_EQ(std::string(first), text) << key;
        EXPECT_TRUE(log.lines().empty()) << key;
    }
}

TEST(MetadataKeys, ANewDataSourceDropsTheCachedAnswers) {
    TarnFileSpec second = WithMovieRecords({TextRecord(1, "eng", "Second")});
    second.movie.creationTime = 2082844800;
    second.movie.tracks = {AudioTrack(1), VideoTrack(2)};
    test::TempFile secondFile(TarnFileBytes(second));
    TarnFileSpec first = WithMovieRecords({TextRecord(1, "eng", "First")});
    RetrieverOnFile retriever(first);
    ASSERT_TRUE(retriever.opened());
    // Text copies the answers into strings, so no pointer from the first file is read after the
    // second one is set.
    EXPECT_EQ(Text(retriever->extractMetadata(kTitle)), "First");
    EXPECT_EQ(Text(retriever->extractMetadata(kDate)), "19040101T000000.000Z");
    EXPECT_EQ(Text(retriever->extractMetadata(kNumTracks)), "1");
    // The three answers asked for above are cached by now; kept across this call, they would come
    // back as First, the 1904 date and a count of 1.
    ASSERT_EQ(retriever->setDataSource(secondFile.c_str()), 1);
    EXPECT_EQ(Text(retriever->extractMetadata(kTitle)), "Second");
    EXPECT_EQ(Text(retriever->extractMetadata(kDate)), "19700101T000000.000Z");
    EXPECT_EQ(Text(retriever->extractMetadata(kNumTracks)), "2");
}

}  // namespace
}  // namespace TARN
