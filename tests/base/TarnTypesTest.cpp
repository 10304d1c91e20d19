/*
 * Pins down how the UTF-16BE string, the packed language code, the byte stream and the owning list
 * behave at their edges: odd byte counts, short reads, sources inside their own block, and the
 * release of elements. One table of string cases runs through two parameterized tests, from memory
 * and from a file, and ExpectCaseString holds both to the same length and units. The list tests
 * share the counter Tracked::live, so each has to bring it back to zero before it ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/TarnFile.h"
#include "base/TarnTypes.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TestSupport.h"

namespace TARN {
namespace {

using test::ByCaseName;

// Nothing here checks count against Len(), so the caller must keep it within the string's block;
// Len() + 1 takes in the terminator.
std::vector<uint16_t> UnitsOf(const StringUTF16BE& s, uint32_t count) {
    // Units as they stand in memory (big-endian byte pairs), read back as numbers.
    std::vector<uint16_t> units;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(s.Ref());
    for (uint32_t i = 0; i < count; ++i) {
        // Building the number from its two bytes keeps the result independent of the host's byte
        // order: 0x00 0x41 gives 0x0041.
        units.push_back(static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]));
    }
    return units;
}

struct Utf16Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // What Set and Load must return: 1 when the bytes are taken, 0 when they are refused.
    int result;
    uint32_t len;
    std::vector<uint16_t> units;  // len units; plus the terminator when the count is even
};

// GoogleTest finds this by argument-dependent lookup and then names the case in a failure message.
void PrintTo(const Utf16Case& c, std::ostream* os) { *os << c.name; }

// The string a case gives: its length, and its units unless it is refused (then no block).
void ExpectCaseString(const StringUTF16BE& s, const Utf16Case& c) {
    EXPECT_EQ(s.Len(), c.len);
    if (c.result == 0) {
        EXPECT_EQ(s.Ref(), nullptr);
        return;
    }
    // Stops before UnitsOf would read through a null pointer. An ASSERT returns from this helper
    // only, so the calling test still runs on.
    ASSERT_NE(s.Ref(), nullptr);
    // The expected units set how much is read, so a case that leaves out the terminator does not
    // have that slot checked.
    EXPECT_EQ(UnitsOf(s, static_cast<uint32_t>(c.units.size())), c.units);
}

class StringUTF16BESet : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(StringUTF16BESet, FromBytes) {
    const Utf16Case& c = GetParam();
    StringUTF16BE s;
    std::vector<uint8_t> bytes = c.bytes;
    EXPECT_EQ(s.Set(bytes.data(), static_cast<uint32_t>(bytes.size())), c.result);
    ExpectCaseString(s, c);
}

// The same bytes read straight from a file give the same string.
TEST_P(StringUTF16BESet, LoadedFromAFile) {
    const Utf16Case& c = GetParam();
    test::TempFile file(c.bytes);
    TarnFile reader;
    ASSERT_TRUE(reader.Open(file.c_str()));
    // Starting with text makes the refused cases prove that a failed Load also drops the old
    // content.
    StringUTF16BE s("old");
    EXPECT_EQ(s.Load(&reader, static_cast<uint32_t>(c.bytes.size())), c.result);
    ExpectCaseString(s, c);
    // The reader moves past every byte asked for, even one the string drops: five bytes give a
    // length of 2 but a position of 5.
    if (c.result != 0) {
        EXPECT_EQ(reader.Tell(), static_cast<int64_t>(c.bytes.size()));
    }
}

TEST(StringUTF16BE, LoadPastTheEndOfTheFileLeavesItEmpty) {
    test::TempFile file(std::vector<uint8_t>{0, 0x41, 0, 0x42});
    TarnFile reader;
    ASSERT_TRUE(reader.Open(file.c_str()));
    StringUTF16BE s("old");
    // Six bytes are asked of a four-byte file. Neither the two units that could be read nor the
    // old text may remain.
    EXPECT_EQ(s.Load(&reader, 6), 0);
    EXPECT_EQ(s.Ref(), nullptr);
    EXPECT_EQ(s.Len(), 0u);
}

// The lengths follow one rule: half the byte count, rounded down, less one if the last whole unit
// is zero. Six bytes ending in 0 0 give 3 - 1 = 2. Two zero bytes are a valid string of length 0
// that has a block, while fewer than two bytes are refused and leave none.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringUTF16BESet,
    ::testing::Values(
        Utf16Case{"TwoUnitsGainATerminator", {0, 0x41, 0, 0x42}, 1, 2, {0x41, 0x42, 0}},
        Utf16Case{
            "TrailingZeroUnitIsTheTerminator", {0, 0x41, 0, 0x42, 0, 0}, 1, 2, {0x41, 0x42, 0}},
        Utf16Case{"OnlyATerminator", {0, 0}, 1, 0, {0}},
        Utf16Case{"InnerZeroUnitsAreCounted", {0, 0x41, 0, 0, 0, 0x42}, 1, 3, {0x41, 0, 0x42, 0}},
        Utf16Case{"OddCountDropsTheLastByte", {0, 0x41, 0, 0x42, 0x43}, 1, 2, {0x41, 0x42}},
        Utf16Case{"OddCountEndingInZeros", {0, 0x41, 0, 0, 0}, 1, 1, {0x41, 0}},
        Utf16Case{"OneByteFails", {0x41}, 0, 0, {}}, Utf16Case{"NoBytesFail", {}, 0, 0, {}}),
    ByCaseName());

TEST(StringUTF16BE, FromAsciiWidensUnsignedBytes) {
    // 0xE9 is negative where char is signed; widening it with its sign would give 0xFFE9 instead
    // of 0x00E9.
    StringUTF16BE s("a\xE9");
    ASSERT_NE(s.Ref(), nullptr);
    EXPECT_EQ(s.Len(), 2u);
    EXPECT_EQ(UnitsOf(s, 3), (std::vector<uint16_t>{0x61, 0xE9, 0}));

    StringUTF16BE empty("");
    EXPECT_EQ(empty.Ref(), nullptr);
    // The cast selects the ASCII overload, as Set also accepts a pointer to another string.
    EXPECT_FALSE(empty.Set(static_cast<const char*>(nullptr)));
}

TEST(StringUTF16BE, CopyTakesALastZeroUnitAsTheTerminator) {
    uint8_t bytes[] = {0, 0x41, 0, 0, 0, 0x42};
    StringUTF16BE source;
    ASSERT_TRUE(source.Set(bytes, 4));  // 0x0041 0x0000: len 1
    EXPECT_EQ(source.Len(), 1u);
    ASSERT_TRUE(source.Set(bytes, 6));
    StringUTF16BE copy;
    ASSERT_TRUE(copy.Set(&source));
    EXPECT_EQ(copy.Len(), 3u);

    uint8_t zeroLast[] = {0, 0x41, 0, 0x42, 0, 0, 0, 0};  // len 3, last counted unit 0
    StringUTF16BE withZero;
    ASSERT_TRUE(withZero.Set(zeroLast, 8));
    EXPECT_EQ(withZero.Len(), 3u);
    // The three counted units are 0x41, 0x42 and 0. The copy takes the final 0 as its terminator,
    // so it ends up one unit shorter than its source.
    ASSERT_TRUE(copy.Set(&withZero));
    EXPECT_EQ(copy.Len(), 2u);

    StringUTF16BE empty;
    // Copying from a string without units fails and also discards the two units copied before.
    EXPECT_FALSE(copy.Set(&empty));
    EXPECT_EQ(copy.Ref(), nullptr);
}

// Copying a string onto itself gives what copying its Len() units gives.
TEST(StringUTF16BE, CopyOntoItselfFollowsTheCopyRule) {
    // The odd count row expects a terminator after the copy, which Utf16Case leaves out for the
    // same five bytes. The last row begins as a valid string of length 0, so there are no units to
    // copy and the call fails, leaving no block.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        uint32_t len;
        std::vector<uint16_t> units;  // len units and the terminator
    } const cases[] = {
        {"plain text", {0, 0x41, 0, 0x42}, 1, 2, {0x41, 0x42, 0}},
        {"last counted unit zero", {0, 0x41, 0, 0x42, 0, 0, 0, 0}, 1, 2, {0x41, 0x42, 0}},
        {"odd count", {0, 0x41, 0, 0x42, 0x43}, 1, 2, {0x41, 0x42, 0}},
        {"only a terminator", {0, 0}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        StringUTF16BE s;
        ASSERT_TRUE(s.Set(bytes.data(), static_cast<uint32_t>(bytes.size()))) << c.name;
        EXPECT_EQ(s.Set(&s), c.result) << c.name;
        EXPECT_EQ(s.Len(), c.len) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(s.Ref(), nullptr) << c.name;
            continue;
        }
        ASSERT_NE(s.Ref(), nullptr) << c.name;
        EXPECT_EQ(UnitsOf(s, c.len + 1), c.units) << c.name;
    }
}

// The source may lie inside the object's own block, which is replaced only after the copy.
TEST(StringUTF16BE, SetFromItsOwnUnits) {
    uint8_t bytes[] = {0, 0x41, 0, 0x42, 0, 0x43};
    StringUTF16BE s;
    ASSERT_TRUE(s.Set(bytes, sizeof(bytes)));
    // The offset counts units and the size counts bytes: one unit in skips 0x41, and 4 bytes cover
    // 0x42 and 0x43.
    ASSERT_TRUE(s.Set(s.Ref() + 1, 4));
    EXPECT_EQ(s.Len(), 2u);
    EXPECT_EQ(UnitsOf(s, 3), (std::vector<uint16_t>{0x42, 0x43, 0}));
}

TEST(StringUTF16BE, FailedSetLeavesItEmpty) {
    uint8_t bytes[] = {0, 0x41};
    StringUTF16BE s;
    ASSERT_TRUE(s.Set(bytes, 2));
    EXPECT_FALSE(s.Set(bytes, 1));
    EXPECT_EQ(s.Ref(), nullptr);
    EXPECT_EQ(s.Len(), 0u);
}

TEST(LanguageISO6392T, PackedForm) {
    struct Case {
        unsigned short packed;
        const char* code;
    };
    // Each letter is five bits, first letter highest, added to 0x60; the top bit is ignored.
    // 0x15C7 splits into 5, 14, 7, which gives "eng", and 0x95C7 differs only in the top bit. Zero
    // fields give 0x60, the backtick.
    const Case cases[] = {{0x15C7, "eng"}, {0x95C7, "eng"}, {0x0000, "```"}, {0x55C4, "und"}};
    for (const Case& c : cases) {
        LanguageISO6392T language;
        language.Set(c.packed);
        EXPECT_STREQ(language.code, c.code) << std::hex << c.packed;
    }
}

TEST(LanguageISO6392T, LettersAndOrdering) {
    LanguageISO6392T eng, fra, und, en;
    eng.Set("eng");
    fra.Set("fra");
    und.Set("undefined");  // only three bytes are taken
    en.Set("en");
    EXPECT_STREQ(und.code, "und");
    EXPECT_STREQ(en.code, "en");
    EXPECT_TRUE(eng < fra);
    EXPECT_TRUE(fra < und);
    EXPECT_TRUE(und > eng);
    EXPECT_TRUE(en < eng);  // a prefix sorts first
    LanguageISO6392T copy = fra;
    EXPECT_TRUE(copy == fra);
    EXPECT_FALSE(copy == eng);
}

TEST(ByteStream, LoadsFromFileAndMemory) {
    test::TempFile file({1, 2, 3, 4, 5, 6});
    TarnFile reader;
    ASSERT_TRUE(reader.Open(file.c_str()));

    ByteStream empty;
    // A load of zero bytes succeeds and still has a block, so a null Ref() marks a failed load and
    // not an empty one.
    ASSERT_TRUE(empty.Load(&reader, 0u));
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_NE(empty.Ref(), nullptr);

    ByteStream middle;
    // Offsets count from 0, so three bytes at offset 2 are 3, 4, 5.
    ASSERT_TRUE(middle.Load(&reader, int64_t{2}, 3u));
    ASSERT_EQ(middle.Size(), 3u);
    EXPECT_EQ(middle.Ref()[0], 3);
    EXPECT_EQ(middle.Ref()[2], 5);

    ByteStream past;
    // Gives the stream content to lose: the next load finds only two bytes after offset 4 where
    // ten are asked for.
    ASSERT_TRUE(past.Load(middle.Ref(), middle.Size()));
    EXPECT_FALSE(past.Load(&reader, int64_t{4}, 10u));  // short read empties the stream
    EXPECT_EQ(past.Ref(), nullptr);
    EXPECT_EQ(past.Size(), 0u);
}

// The source may lie inside the stream's own block, which is replaced only after the copy.
TEST(ByteStream, LoadFromItsOwnBytes) {
    unsigned char bytes[] = {1, 2, 3, 4, 5};
    ByteStream s;
    ASSERT_TRUE(s.Load(bytes, 5u));
    ASSERT_TRUE(s.Load(s.Ref() + 1, 3u));
    ASSERT_EQ(s.Size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(s.Ref(), s.Ref() + 3), (std::vector<uint8_t>{2, 3, 4}));
    // Here the source is the stream's entire block, not just a part of it.
    ASSERT_TRUE(s.Load(s.Ref(), s.Size()));
    EXPECT_EQ(std::vector<uint8_t>(s.Ref(), s.Ref() + 3), (std::vector<uint8_t>{2, 3, 4}));
}

TEST(ByteStream, FailedPositioningKeepsTheContent) {
    test::TempFile file({1, 2, 3});
    TarnFile reader;
    ASSERT_TRUE(reader.Open(file.c_str()));
    ByteStream s;
    ASSERT_TRUE(s.Load(&reader, int64_t{0}, 2u));
    // The position is refused before anything is read, so the two loaded bytes stay, unlike after
    // a short read.
    EXPECT_FALSE(s.Load(&reader, int64_t{-10}, 1u));
    EXPECT_EQ(s.Size(), 2u);
}

// Counts live instances so the lists' release can be checked (ASan checks the frees).
struct Tracked {
    static int live;
    // The count balances only for objects made here: the implicit copy constructor would not raise
    // live, yet the destructor would lower it.
    Tracked() { ++live; }
    ~Tracked() { --live; }
};
int Tracked::live = 0;

TEST(KelList, OwnsAndReleasesItsElements) {
    {
        KelList<Tracked> list;
        list.Clear();  // empty
        ASSERT_TRUE(list.AddNew());
        ASSERT_TRUE(list.AddNew());
        // The list owns a pointer handed to Add just as it owns what AddNew makes.
        list.Add(new Tracked());
        EXPECT_EQ(list.Count(), 3u);
        EXPECT_EQ(Tracked::live, 3);
        EXPECT_EQ(list.Last(), list.Get(2));
        list.Clear();
        EXPECT_EQ(list.Count(), 0u);
        EXPECT_EQ(Tracked::live, 0);
        // The list stays usable after Clear; this element is left for the destructor, which the
        // check after the block covers.
        ASSERT_TRUE(list.AddNew());
    }
    EXPECT_EQ(Tracked::live, 0);

    {
        KelList<Tracked> list;
        list.Add(nullptr);  // tolerated by the release loop
        list.Add(new Tracked());
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(KelList, RemoveAllLeavesThePointees) {
    Tracked* kept = new Tracked();
    {
        KelList<Tracked> list;
        list.Add(kept);
        // Gives up the pointers without deleting them, so the list's destructor has nothing to
        // release and the delete below is the only one.
        list.RemoveAll();
    }
    EXPECT_EQ(Tracked::live, 1);
    delete kept;
}

}  // namespace
}  // namespace TARN
