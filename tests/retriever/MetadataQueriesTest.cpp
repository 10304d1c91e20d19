// The queries over the user metadata: records by type and rank, the list queries and what they
// leave in the caller's list, the user-defined types, the chapter index, the track property
// refresh and the default tracks.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"
#include "retriever/TarnMetadataRetriever.h"
#include "tests/support/CaseNames.h"
#include "tests/support/RetrieverFixture.h"

namespace TARN {
namespace {

using test::ByCaseName;

using test::AsciiOf;
using test::BytesOf;
using test::RetrieverOnFile;
using TrackProperty = MtdtAtom::Metadata::TrackProperty;

using MetadataType::kTitle;
// Rank 0 is "first", rank 1 the bytes 1, 2, 3, and rank 2 "third" with encoding 2. Several tests
// rely on the raw record standing between the two texts.
constexpr int kMixed = 0x20;  // text, raw, text
constexpr int kNumber = MetadataType::kSigned16;
using MetadataType::kIconImage;
using MetadataType::kTrackProperty;

// Movie: titles in eng and fra, a type mixing text and raw records, a number, a chapter index,
// an icon image, a track property, and four definitions. Track 1 (ID 21, fra): a track
// property, a title and an MTDF without definitions. Track 2 (ID 22): no user metadata.
TarnFileSpec MetadataFile() {
    UserMetadata movie;
    // The types are interleaved on purpose, so that a rank within a type differs from a position
    // in the list: "Titre" is the third record but has rank 1 among the titles. Inserting or
    // moving a record changes the ranks and lists the tests expect.
    movie.records = std::vector<MetadataRecord>{
        TextRecord(kTitle, "eng", "Title"),
        TextRecord(kMixed, "eng", "first"),
        TextRecord(kTitle, "fra", "Titre"),
        RawRecord(kMixed, {1, 2, 3}),
        TextRecord(kMixed, "jpn", "third", 2),
        Int16Record(-2),
        ChapterIndexRecord({ChapterSetContents{5, 6, {10, 20, 30}}}),
        ArtworkRecord(kIconImage, "eng", {{7, 1}}, 5),
        TrackPropertyRecord(1),
    };
    // Types, languages and descriptions are queried as three separate lists, so the four entries
    // differ in type and language to make a wrong order show.
    movie.definitions = std::vector<MetadataDefinition>{
        Definition(0x100, "eng", Utf16Bytes("ab")),
        Definition(0x101, "fra", {}),      // size 10: no description
        Definition(0x102, "deu", {0x41}),  // size 11: half a unit
        Definition(0x103, "spa", Utf16Bytes("z")),
    };
    UserMetadata track;
    track.records =
        std::vector<MetadataRecord>{TrackPropertyRecord(1), TextRecord(kTitle, "eng", "Track")};
    // An empty vector is not the same as leaving the field unset: the track gets an MTDF that
    // declares nothing. That lets a test tell "no definitions found" from "no user metadata",
    // which is the state of track 2.
    track.definitions = std::vector<MetadataDefinition>{};

    TarnFileSpec plan;
    // Queries address a track by its position, starting at 1, with 0 for the movie. The IDs 21 and
    // 22 lie far from those positions, so an ID used as an index, or the reverse, cannot pass by
    // chance.
    plan.movie.tracks = {AudioTrack(21, "fra"), VideoTrack(22)};
    plan.movie.tracks[0].usmt = track;
    plan.movie.usmt = movie;
    return plan;
}

class MetadataQueries : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test queries a file that
    // was not opened.
    void SetUp() override { ASSERT_TRUE(f.opened); }
    // Must stay declared before the reference below, which binds to its retriever; members are
    // initialised in declaration order.
    RetrieverOnFile f{MetadataFile()};
    TarnMetadataRetriever& r = f.retriever;
};

// Lists as a caller hands them in, each holding one element of its own.
struct CallerLists {
    // One known element per list makes three outcomes distinguishable: the list was left alone, it
    // was emptied, or something was appended.
    CallerLists() {
        languages.AddNew();
        languages.Last()->Set("zzz");
        texts.AddNew();
        texts.Last()->Set("keep");
        encodings.AddNew();
        *encodings.Last() = 77;
        types.AddNew();
        *types.Last() = 77;
    }
    // Each count is compared before the element is read, and the short circuit of && keeps Get(0)
    // from being reached on a list that was emptied.
    bool Untouched() const {
        return languages.Count() == 1 && std::string(languages.Get(0)->Code()) == "zzz" &&
               texts.Count() == 1 && AsciiOf(*texts.Get(0)) == "keep" && encodings.Count() == 1 &&
               *encodings.Get(0) == 77 && types.Count() == 1 && *types.Get(0) == 77;
    }

    KelList<LanguageISO6392T> languages;
    KelList<StringUTF16BE> texts;
    KelList<unsigned short> encodings;
    KelList<uint32_t> types;
};

std::vector<std::string> Codes(const KelList<LanguageISO6392T>& list) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < list.Count(); ++i) out.push_back(list.Get(i)->Code());
    return out;
}

// An element whose string was not set comes out as "", the same as a set but empty text. A test
// that must tell them apart checks Ref() itself.
std::vector<std::string> Texts(const KelList<StringUTF16BE>& list) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < list.Count(); ++i) out.push_back(AsciiOf(*list.Get(i)));
    return out;
}

template <typename T>
std::vector<T> Values(const KelList<T>& list) {
    std::vector<T> out;
    for (unsigned i = 0; i < list.Count(); ++i) out.push_back(*list.Get(i));
    return out;
}

using Strings = std::vector<std::string>;

// Single records

TEST_F(MetadataQueries, TitlesAreSelectedByRankWithinTheirType) {
    StringUTF16BE text;
    ASSERT_EQ(r.extractTarnMetadata(kTitle, 0, 0, &text), 1);
    EXPECT_EQ(AsciiOf(text), "Title");
    ASSERT_EQ(r.extractTarnMetadata(kTitle, 0, 1, &text), 1);
    EXPECT_EQ(AsciiOf(text), "Titre");
    // The titles have ranks 0 and 1, so 2 is the first rank past the end. The text still holds
    // "Titre" from the call before, which shows that a failed query does not clear or overwrite
    // the caller's string.
    for (const int item : {2, -1}) {
        EXPECT_EQ(r.extractTarnMetadata(kTitle, 0, item, &text), 0) << item;
        EXPECT_EQ(AsciiOf(text), "Titre") << item;
    }
    // Ranks are counted separately for the movie and for a track: rank 0 at index 1 is the track's
    // own title, not one of the movie's.
    ASSERT_EQ(r.extractTarnMetadata(kTitle, 1, 0, &text), 1);
    EXPECT_EQ(AsciiOf(text), "Track");
    EXPECT_EQ(r.extractTarnMetadata(kTitle, 0, 0, nullptr), 0);

    KelList<LanguageISO6392T> languages;
    EXPECT_EQ(r.extractTarnMetadataLanguage(kTitle, 0, &languages), 1);
    EXPECT_EQ(Codes(languages), (Strings{"eng", "fra"}));
    KelList<StringUTF16BE> texts;
    EXPECT_EQ(r.extractTarnMetadata(kTitle, 0, &texts), 1);
    EXPECT_EQ(Texts(texts), (Strings{"Title", "Titre"}));
}

TEST_F(MetadataQueries, RecordsWithoutTextAnswerOnlyAsRawBytes) {
    StringUTF16BE text;
    // Preset so that the refusal of the raw record can be seen to leave the string as it was.
    text.Set("keep");
    EXPECT_EQ(r.extractTarnMetadata(kMixed, 0, 1, &text), 0);
    EXPECT_EQ(AsciiOf(text), "keep");

    ByteStream value;
    ASSERT_EQ(r.extractTarnMetadataAtBinary(kMixed, 0, 1, &value), 1);
    EXPECT_EQ(BytesOf(value), (std::vector<uint8_t>{1, 2, 3}));
    // The two failing calls reuse the stream filled above, and the bytes 1, 2, 3 must survive both
    // the record of the wrong kind and the rank past the end.
    EXPECT_EQ(r.extractTarnMetadataAtBinary(kMixed, 0, 0, &value), 0);  // a text record
    EXPECT_EQ(r.extractTarnMetadataAtBinary(kMixed, 0, 3, &value), 0);
    EXPECT_EQ(BytesOf(value), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(r.extractTarnMetadataAtBinary(kMixed, 0, 1, nullptr), 0);

    // 77 is the encoding of no record in the fixture, so it marks an output that was not written.
    // The number 0 would not do, because it is the valid answer for the raw record.
    unsigned short encoding = 77;
    ASSERT_EQ(r.extractTarnMetadataEncodingType(kMixed, 0, 2, &encoding), 1);
    EXPECT_EQ(encoding, 2);
    ASSERT_EQ(r.extractTarnMetadataEncodingType(kMixed, 0, 1, &encoding), 1);
    EXPECT_EQ(encoding, 0);
    encoding = 77;
    EXPECT_EQ(r.extractTarnMetadataEncodingType(kMixed, 0, 3, &encoding), 0);
    EXPECT_EQ(encoding, 77);
    EXPECT_EQ(r.extractTarnMetadataEncodingType(kMixed, 0, 0, nullptr), 0);

    // Being stored as something other than text is not enough to be refused: the 16-bit number -2
    // is answered as its decimal digits, while the raw record above is not answered as text.
    ASSERT_EQ(r.extractTarnMetadata(kNumber, 0, 0, &text), 1);
    EXPECT_EQ(AsciiOf(text), "-2");
}

TEST_F(MetadataQueries, ArtworkSelectionFlagOfMovieRecords) {
    uint32_t flag = 77;
    // The flag comes back as the last argument given to ArtworkRecord in the fixture, 5.
    ASSERT_EQ(r.extractTarnArtworkSelectionFlag(kIconImage, 0, &flag), 1);
    EXPECT_EQ(flag, 5u);
    // Reset so that the check at the end covers both refusals below, a rank past the single icon
    // record and a type whose records hold no artwork.
    flag = 77;
    EXPECT_EQ(r.extractTarnArtworkSelectionFlag(kIconImage, 1, &flag), 0);
    EXPECT_EQ(r.extractTarnArtworkSelectionFlag(kTitle, 0, &flag), 0);  // no artwork value
    EXPECT_EQ(flag, 77u);
}

// List queries

TEST_F(MetadataQueries, ListQueriesFollowFileOrder) {
    // Languages and encodings exist for the raw record as well, so both lists have three entries
    // here, whereas the text list for the same type stops at the raw record.
    KelList<LanguageISO6392T> languages;
    EXPECT_EQ(r.extractTarnMetadataLanguage(kMixed, 0, &languages), 1);
    EXPECT_EQ(Codes(languages), (Strings{"eng", "eng", "jpn"}));
    KelList<unsigned short> encodings;
    EXPECT_EQ(r.extractTarnMetadataEncodingType(kMixed, 0, &encodings), 1);
    EXPECT_EQ(Values(encodings), (std::vector<unsigned short>{1, 0, 2}));
}

// Records of many types in a scattered order: every type lists its own records in file order,
// by rank as in a list, and a type between two present ones has none.
TEST(RecordSelection, ScatteredTypesListInFileOrderByRankAndAsAList) {
    constexpr int kRecords = 300;
    // 7 and 13 share no factor, so 13 records in a row hit 13 different types in the offset order
    // 0, 7, 1, 8, 2 and so on. With 300 records, type 0x100 gets 24 and the other twelve get 23,
    // and neighbours in a type's list are 13 records apart in the file.
    auto typeOf = [](int i) { return 0x100 + (i * 7) % 13; };
    UserMetadata movie;
    std::vector<MetadataRecord> records;
    for (int i = 0; i < kRecords; ++i) {
        records.push_back(
            TextRecord(static_cast<uint32_t>(typeOf(i)), "eng", "r" + std::to_string(i)));
    }
    movie.records = records;
    TarnFileSpec plan;
    plan.movie.usmt = movie;
    RetrieverOnFile f{plan};
    ASSERT_EQ(f.opened, 1);

    for (int type = 0x100; type < 0x100 + 13; ++type) {
        // The expected list is rebuilt by scanning the records in the order they were written, so
        // it depends on no lookup of the retriever.
        Strings expected;
        for (int i = 0; i < kRecords; ++i) {
            if (typeOf(i) == type) expected.push_back("r" + std::to_string(i));
        }
        KelList<StringUTF16BE> texts;
        ASSERT_EQ(f.retriever.extractTarnMetadata(type, 0, &texts), 1) << type;
        EXPECT_EQ(Texts(texts), expected) << type;
        Strings byRank;
        StringUTF16BE text;
        // The loop has no bound of its own: it ends at the first rank that is refused, so it also
        // relies on ranks past the end failing. A rank skipped or repeated would show in the
        // comparison below.
        for (int k = 0; f.retriever.extractTarnMetadata(type, 0, k, &text) == 1; ++k) {
            byRank.push_back(AsciiOf(text));
        }
        EXPECT_EQ(byRank, expected) << type;
    }
    KelList<StringUTF16BE> none;
    // 0x10D and 0xFF are the neighbours just outside the types in use, 0x100 to 0x10C, where an
    // index or search that is off by one would return another type's records.
    EXPECT_EQ(f.retriever.extractTarnMetadata(0x100 + 13, 0, &none), 0);
    EXPECT_EQ(f.retriever.extractTarnMetadata(0xFF, 0, &none), 0);
}

// What a query learnt of one file's records is forgotten with the file: a new data source,
// on the same retriever, answers from its own records only.
TEST(RecordSelection, ANewDataSourceAnswersFromItsOwnRecords) {
    auto fileWith = [](std::vector<MetadataRecord> records, size_t tracks) {
        UserMetadata movie;
        movie.records = records;
        TarnFileSpec plan;
        plan.movie.usmt = movie;
        // Emptied first so that the file holds exactly the requested number of tracks and query
        // index i is the i-th one added here.
        plan.movie.tracks.clear();
        for (size_t i = 0; i < tracks; ++i) {
            plan.movie.tracks.push_back(AudioTrack(static_cast<uint32_t>(i + 1), "eng"));
            UserMetadata track;
            track.records = std::vector<MetadataRecord>{TextRecord(kTitle, "eng", "t")};
            plan.movie.tracks.back().usmt = track;
        }
        return test::TempFile(TarnFileBytes(plan));
    };
    const test::TempFile first =
        fileWith({TextRecord(kTitle, "eng", "A1"), TextRecord(kTitle, "fra", "A2")}, 1);
    const test::TempFile second =
        fileWith({TextRecord(kMixed, "deu", "B1"), TextRecord(kTitle, "jpn", "B2")}, 3);
    TarnMetadataRetriever r;
    StringUTF16BE text;
    ASSERT_EQ(r.setDataSource(first.c_str()), 1);
    // These queries run before the switch on purpose: they give the retriever the chance to
    // remember the first file's titles and its track 1, which the later checks would expose if
    // anything were kept.
    ASSERT_EQ(r.extractTarnMetadata(kTitle, 0, 1, &text), 1);
    EXPECT_EQ(AsciiOf(text), "A2");
    ASSERT_EQ(r.extractTarnMetadata(kTitle, 1, 0, &text), 1);

    ASSERT_EQ(r.setDataSource(second.c_str()), 1);
    KelList<StringUTF16BE> texts;
    ASSERT_EQ(r.extractTarnMetadata(kTitle, 0, &texts), 1);
    EXPECT_EQ(Texts(texts), (Strings{"B2"}));
    // Rank 1 was "A2" in the first file. The second file has a single title, so an answer here
    // could only come from remembered records.
    EXPECT_EQ(r.extractTarnMetadata(kTitle, 0, 1, &text), 0);
    ASSERT_EQ(r.extractTarnMetadata(kMixed, 0, 0, &text), 1);
    EXPECT_EQ(AsciiOf(text), "B1");
    ASSERT_EQ(r.extractTarnMetadata(kTitle, 3, 0, &text), 1);  // a track the first file lacked

    // After Clear both the single and the list query must fail, although the same title was found
    // a moment before.
    r.Clear();
    EXPECT_EQ(r.extractTarnMetadata(kTitle, 0, 0, &text), 0);
    EXPECT_EQ(r.extractTarnMetadata(kTitle, 0, &texts), 0);
}

// Texts of an odd length, or ending with zero units, are answered with their whole units; the
// value 00 00 is an empty text, which the list and the single query both answer.
TEST(TextRecords, EmptyAndOddLengthTextsAreAnswered) {
    // Sets the value bytes directly, so that a record can hold half a unit or trailing zero units.
    auto record = [](const ByteVector& value) {
        MetadataRecord r;
        r.type = kTitle;
        r.encodingType = Encoding::kText;
        r.value = value;
        return r;
    };
    UserMetadata movie;
    // In the first value, 00 41 00 42 43, the units are 0x0041 and 0x0042 and the lone 43 is
    // dropped. In the second, 00 41 00 00 00, the last byte is dropped too, and the zero unit
    // before it does not appear in the answer, which leaves 0x0041.
    movie.records = std::vector<MetadataRecord>{
        record({0x00, 0x41, 0x00, 0x42, 0x43}), record({0x00, 0x41, 0x00, 0x00, 0x00}),
        record({0x00, 0x41, 0x00, 0x00, 0x00, 0x00}), record({0x00, 0x00})};
    TarnFileSpec plan;
    plan.movie.usmt = movie;
    RetrieverOnFile f{plan};
    ASSERT_TRUE(f.opened);

    // The third record holds 0x0041 0x0000; its copy takes the last zero unit for the
    // terminator, as every copy of a string does.
    const std::vector<std::vector<uint16_t>> expected{{0x0041, 0x0042}, {0x0041}, {0x0041}, {}};
    // Rebuilds the units byte by byte, high byte first, so the result does not depend on the
    // host's byte order: 00 41 gives 0x0041. Len() counts units, not bytes, hence the factor 2.
    // With a length of 0 the pointer is not read.
    auto units = [](const StringUTF16BE& text) {
        std::vector<uint16_t> out;
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.Ref());
        for (uint32_t i = 0; i < text.Len(); ++i) {
            out.push_back(static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]));
        }
        return out;
    };
    KelList<StringUTF16BE> texts;
    ASSERT_EQ(f.retriever.extractTarnMetadata(kTitle, 0, &texts), 1);
    // Fatal, because the loop below indexes the expected values with the position in the returned
    // list.
    ASSERT_EQ(texts.Count(), expected.size());
    for (unsigned i = 0; i < texts.Count(); ++i) {
        EXPECT_EQ(units(*texts.Get(i)), expected[i]) << i;
    }
    EXPECT_EQ(texts.Get(3)->Len(), 0u);
    for (int i = 0; i < 4; ++i) {
        StringUTF16BE text;
        // The preset matters most for the last record: its empty text must replace "keep", so
        // success with an empty string differs from a refused query, which would leave the string
        // alone.
        text.Set("keep");
        ASSERT_EQ(f.retriever.extractTarnMetadata(kTitle, 0, i, &text), 1) << i;
        EXPECT_EQ(units(text), expected[static_cast<size_t>(i)]) << i;
    }
}

TEST_F(MetadataQueries, TextListStopsAtARecordWithoutTextKeepingWhatItAppended) {
    CallerLists lists;
    // The result 0 does not mean that the list is unchanged: the caller's own "keep" is gone and
    // the elements made before the failure remain. A caller has to disregard the list's contents
    // after a 0.
    EXPECT_EQ(r.extractTarnMetadata(kMixed, 0, &lists.texts), 0);
    // "first", then the empty element of the raw record; "third" is never reached.
    EXPECT_EQ(Texts(lists.texts), (Strings{"first", ""}));
    // The element for the raw record is in the list, but its string was not set. Code that walks
    // such a list must expect a null pointer here.
    EXPECT_EQ(lists.texts.Get(1)->Ref(), nullptr);
}

TEST_F(MetadataQueries, UserDefinedTypesListEveryDefinition) {
    KelList<uint32_t> types;
    EXPECT_EQ(r.extractTarnUserDefinedMetadataType(0, &types), 1);
    EXPECT_EQ(Values(types), (std::vector<uint32_t>{0x100, 0x101, 0x102, 0x103}));
    // The three lists correspond by position: index 2 is type 0x102, language "deu" and an empty
    // description. This is why a description that is too short still takes up an element; leaving
    // it out would pair "z" with the wrong type.
    KelList<LanguageISO6392T> languages;
    EXPECT_EQ(r.extractTarnUserDefinedMetadataTypeLanguage(0, &languages), 1);
    EXPECT_EQ(Codes(languages), (Strings{"eng", "fra", "deu", "spa"}));
    // Descriptions under one unit give empty strings, and the list goes on.
    KelList<StringUTF16BE> descriptions;
    EXPECT_EQ(r.extractTarnUserDefinedMetadataTypeDescription(0, &descriptions), 1);
    EXPECT_EQ(Texts(descriptions), (Strings{"ab", "", "", "z"}));
}

// Every list query of the movie or a track, on one list of the caller's.
struct ListQuery {
    const char* name;
    // Takes the whole set of lists and passes on the one its query fills, so queries with
    // different element types fit in one table and Untouched can look at all four lists
    // afterwards.
    std::function<int(TarnMetadataRetriever&, int trackIndex, CallerLists&)> run;
};

// The record queries in the table are fixed to kTitle, which the movie and track 1 both hold, so a
// refusal in a test comes from the track index and not from a missing type. A new list query
// should be added here to be covered.
const std::vector<ListQuery>& ListQueries() {
    static const std::vector<ListQuery> queries = {
        {"MetadataLanguage",
         [](TarnMetadataRetriever& r, int i, CallerLists& l) {
             return r.extractTarnMetadataLanguage(kTitle, i, &l.languages);
         }},
        {"Metadata", [](TarnMetadataRetriever& r, int i,
                        CallerLists& l) { return r.extractTarnMetadata(kTitle, i, &l.texts); }},
        {"MetadataEncodingType",
         [](TarnMetadataRetriever& r, int i, CallerLists& l) {
             return r.extractTarnMetadataEncodingType(kTitle, i, &l.encodings);
         }},
        {"UserDefinedMetadataType",
         [](TarnMetadataRetriever& r, int i, CallerLists& l) {
             return r.extractTarnUserDefinedMetadataType(i, &l.types);
         }},
        {"UserDefinedMetadataTypeLanguage",
         [](TarnMetadataRetriever& r, int i, CallerLists& l) {
             return r.extractTarnUserDefinedMetadataTypeLanguage(i, &l.languages);
         }},
        {"UserDefinedMetadataTypeDescription",
         [](TarnMetadataRetriever& r, int i, CallerLists& l) {
             return r.extractTarnUserDefinedMetadataTypeDescription(i, &l.texts);
         }},
    };
    return queries;
}

TEST_F(MetadataQueries, FailedLookupLeavesTheCallersListUntouched) {
    // -1 and 3 name no user metadata; track 2 has none.
    for (const int trackIndex : {-1, 3, 2}) {
        for (const ListQuery& query : ListQueries()) {
            SCOPED_TRACE(::testing::Message() << query.name << " on " << trackIndex);
            // Made anew for each query, so that a change is blamed on the query that caused it and
            // not on an earlier one.
            CallerLists lists;
            EXPECT_EQ(query.run(r, trackIndex, lists), 0);
            EXPECT_TRUE(lists.Untouched());
        }
    }
    // The same track indices in every single-record query.
    for (const int trackIndex : {-1, 3, 2}) {
        SCOPED_TRACE(trackIndex);
        StringUTF16BE text;
        ByteStream value;
        unsigned short encoding = 77;
        EXPECT_EQ(r.extractTarnMetadata(kTitle, trackIndex, 0, &text), 0);
        // Type and rank would succeed at index 0, where rank 1 is the raw record. A query that
        // fell back to the movie for a bad index would therefore be caught.
        EXPECT_EQ(r.extractTarnMetadataAtBinary(kMixed, trackIndex, 1, &value), 0);
        EXPECT_EQ(r.extractTarnMetadataEncodingType(kTitle, trackIndex, 0, &encoding), 0);
        EXPECT_EQ(r.extractTarnTrackProperty(trackIndex), nullptr);
        EXPECT_EQ(text.Ref(), nullptr);
        EXPECT_EQ(value.Ref(), nullptr);
        EXPECT_EQ(encoding, 77);
    }
}

TEST_F(MetadataQueries, NullListFailsEveryListQuery) {
    // Index 0 has titles and definitions, so the null list is the sole reason for each 0 below.
    EXPECT_EQ(r.extractTarnMetadataLanguage(kTitle, 0, nullptr), 0);
    EXPECT_EQ(r.extractTarnMetadata(kTitle, 0, static_cast<KelList<StringUTF16BE>*>(nullptr)), 0);
    EXPECT_EQ(r.extractTarnMetadataEncodingType(kTitle, 0,
                                                static_cast<KelList<unsigned short>*>(nullptr)),
              0);
    EXPECT_EQ(r.extractTarnUserDefinedMetadataType(0, nullptr), 0);
    EXPECT_EQ(r.extractTarnUserDefinedMetadataTypeLanguage(0, nullptr), 0);
    EXPECT_EQ(r.extractTarnUserDefinedMetadataTypeDescription(0, nullptr), 0);
}

TEST_F(MetadataQueries, FindingNothingEmptiesTheList) {
    // Track 1 holds no record of type 0x99, and its MTDF declares no definition.
    CallerLists records;
    // Here the index does lead to user metadata and the search merely finds nothing. The result is
    // 0, as for a failed lookup, but the list is emptied instead of being left alone, so the
    // return value does not tell the two apart.
    EXPECT_EQ(r.extractTarnMetadataLanguage(0x99, 1, &records.languages), 0);
    EXPECT_EQ(r.extractTarnMetadata(0x99, 1, &records.texts), 0);
    EXPECT_EQ(r.extractTarnMetadataEncodingType(0x99, 1, &records.encodings), 0);
    EXPECT_EQ(records.languages.Count(), 0u);
    EXPECT_EQ(records.texts.Count(), 0u);
    EXPECT_EQ(records.encodings.Count(), 0u);
    CallerLists definitions;
    EXPECT_EQ(r.extractTarnUserDefinedMetadataType(1, &definitions.types), 0);
    EXPECT_EQ(r.extractTarnUserDefinedMetadataTypeLanguage(1, &definitions.languages), 0);
    EXPECT_EQ(r.extractTarnUserDefinedMetadataTypeDescription(1, &definitions.texts), 0);
    EXPECT_EQ(definitions.types.Count(), 0u);
    EXPECT_EQ(definitions.languages.Count(), 0u);
    EXPECT_EQ(definitions.texts.Count(), 0u);
}

// Chapter index

TEST_F(MetadataQueries, ChapterIndexIsTheMoviesFirstTypeThirteenRecord) {
    // The index is the movie's seventh record, behind records of other types, so it has to be
    // found by type and not by position.
    MtdtAtom::Metadata::ChapterIndex* index = r.extractTarnChapterIndex();
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(index->sets->Count(), 1u);
    const MtdtAtom::Metadata::ChapterSet* set = index->sets->Get(0);
    EXPECT_EQ(set->value1, 5u);
    EXPECT_EQ(set->value2, 6u);
    ASSERT_EQ(set->points->Count(), 3u);
    EXPECT_EQ(set->points->Get(2)->value, 30u);
}

TEST(ChapterIndex, AbsentWithoutATypeThirteenRecord) {
    TarnFileSpec plan;
    UserMetadata movie;
    movie.records = std::vector<MetadataRecord>{TextRecord(kTitle, "eng", "Title")};
    plan.movie.usmt = movie;
    RetrieverOnFile f(plan);
    ASSERT_TRUE(f.opened);
    EXPECT_EQ(f.retriever.extractTarnChapterIndex(), nullptr);
}

// Track property

struct PropertyCase {
    // The trio is one row of the rule under test: the stored kind and the track's handler together
    // give the track type, and neither is enough alone. Kind 1 means audio with "soun" and video
    // with "vide", but "other" with "GRAP".
    uint32_t kind;
    const char* handler;
    TrackProperty::TrackTypes trackType;
};

TEST(TrackPropertyQuery, TrackTypeComesFromKindAndHandler) {
    const std::vector<PropertyCase> cases = {
        {1, "soun", TrackProperty::TRACK_TYPE_AUDIO},
        {1, "vide", TrackProperty::TRACK_TYPE_VIDEO},
        {8, "GRAP", TrackProperty::TRACK_TYPE_GRAPHICS},
        {8, "soun", TrackProperty::TRACK_TYPE_OTHER},
        {1, "GRAP", TrackProperty::TRACK_TYPE_OTHER},
        {2, "vide", TrackProperty::TRACK_TYPE_OTHER},
    };
    for (const PropertyCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " " << c.handler);
        TarnFileSpec plan;
        // A decoy in first place with kind 5 and ID 1. The query below asks for index 2, so an
        // answer taken from the wrong track differs in kind, ID and language.
        TrackSpec track = AudioTrack(1);
        track.usmt = UserMetadata{};
        track.usmt->records = std::vector<MetadataRecord>{TrackPropertyRecord(5)};
        TrackSpec described = AudioTrack(9, "jpn");
        described.handler = c.handler;
        described.usmt = UserMetadata{};
        // The arguments after the kind are the two extra values, checked below as 3 and 4. The ID,
        // language and track type come from the track itself, not from this record.
        described.usmt->records = std::vector<MetadataRecord>{TrackPropertyRecord(c.kind, 3, 4)};
        plan.movie.tracks = {track, described};
        RetrieverOnFile f(plan);
        ASSERT_TRUE(f.opened);
        const TrackProperty* property = f.retriever.extractTarnTrackProperty(2);
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->kind, c.kind);
        EXPECT_EQ(property->extra1, 3);
        EXPECT_EQ(property->extra2, 4);
        EXPECT_EQ(property->trackId, 9u);
        EXPECT_STREQ(property->language.Code(), "jpn");
        EXPECT_EQ(property->trackType, c.trackType);
    }
}

TEST_F(MetadataQueries, TrackPropertyIsRefreshedOnEveryCall) {
    TrackProperty* property = r.extractTarnTrackProperty(1);
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->trackId, 21u);
    EXPECT_STREQ(property->language.Code(), "fra");
    EXPECT_EQ(property->trackType, TrackProperty::TRACK_TYPE_AUDIO);
    // Edits made through the returned pointer do not last. The next call returns the same object
    // and writes ID, language and track type again, so a caller who needs the values beyond that
    // call must copy them.
    property->trackId = 999;
    property->language.Set("xxx");
    property->trackType = TrackProperty::TRACK_TYPE_GRAPHICS;
    EXPECT_EQ(r.extractTarnTrackProperty(1), property);
    EXPECT_EQ(property->trackId, 21u);
    EXPECT_STREQ(property->language.Code(), "fra");
    EXPECT_EQ(property->trackType, TrackProperty::TRACK_TYPE_AUDIO);
    // The movie holds a type-10 record too, but index 0 names no track.
    EXPECT_EQ(r.extractTarnTrackProperty(0), nullptr);
}

TEST(TrackPropertyQuery, LanguageIsUndeterminedWithoutAMediaHeader) {
    TrackSpec track = AudioTrack(4, "fra");
    track.usmt = UserMetadata{};
    track.usmt->records = std::vector<MetadataRecord>{TrackPropertyRecord(1)};
    TarnFileSpec plan;
    // Emptied so that the atom added as an extra child is the movie's sole track and answers to
    // index 1.
    plan.movie.tracks = {};
    plan.movie.extraChildren = test::TrakWithoutMdhd(track);
    RetrieverOnFile f(plan);
    ASSERT_TRUE(f.opened);
    const TrackProperty* property = f.retriever.extractTarnTrackProperty(1);
    ASSERT_NE(property, nullptr);
    // The "fra" asked for above is lost with the header, while the ID and the track type are still
    // found.
    EXPECT_STREQ(property->language.Code(), "und");
    EXPECT_EQ(property->trackId, 4u);
    EXPECT_EQ(property->trackType, TrackProperty::TRACK_TYPE_AUDIO);
}

TEST(TrackPropertyQuery, OnlyTheFirstTypeTenRecordCounts) {
    // A type-10 record stored as an artwork reference holds no track property.
    TrackSpec track = AudioTrack(1);
    track.usmt = UserMetadata{};
    // The second record would be a valid property, but the query does not go on to it: the first
    // record of the type decides, even when it holds something else.
    track.usmt->records = std::vector<MetadataRecord>{
        ArtworkRecord(kTrackProperty, "eng", {{1, 1}}), TrackPropertyRecord(1)};
    TarnFileSpec plan;
    plan.movie.tracks = {track};
    RetrieverOnFile f(plan);
    ASSERT_TRUE(f.opened);
    EXPECT_EQ(f.retriever.extractTarnTrackProperty(1), nullptr);
}

// Default tracks

struct TrackDesc {
    uint32_t trackId;
    const char* handler;
    // Stays separate from a kind of 0: without a value the track is written with no user metadata
    // at all.
    std::optional<uint32_t> kind;  // none: no user metadata
    bool enabled;
};

struct DefaultCase {
    const char* name;
    std::vector<TrackDesc> tracks;
    // Track IDs are expected here, not indices. -1 stands for no matching track; for graphics, -2
    // says that there is one but that it is disabled.
    int audio;
    int graphics;
};

// GoogleTest finds this function by its name and prints the case name in messages instead of the
// bytes of the struct.
void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.name; }

class DefaultTracks : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultTracks, AreChosenByKindHandlerAndEnabledFlag) {
    const DefaultCase& c = GetParam();
    TarnFileSpec plan;
    // Removes the tracks a new spec starts with, which could otherwise be chosen as a default.
    plan.movie.tracks.clear();
    for (const TrackDesc& desc : c.tracks) {
        TrackSpec track = AudioTrack(desc.trackId);
        track.handler = desc.handler;
        track.enabled = desc.enabled;
        if (desc.kind) {
            track.usmt = UserMetadata{};
            track.usmt->records = std::vector<MetadataRecord>{TrackPropertyRecord(*desc.kind)};
        }
        plan.movie.tracks.push_back(track);
    }
    RetrieverOnFile f(plan);
    ASSERT_TRUE(f.opened);
    // Neither 77 nor any leftover is a valid answer in the cases, so both outputs must be written,
    // even when nothing matches. The query still returns 1 then, and the caller has to look at the
    // values.
    int audio = 77;
    int graphics = 77;
    EXPECT_EQ(f.retriever.extractTarnDefaultTrackID(&audio, &graphics), 1);
    EXPECT_EQ(audio, c.audio);
    EXPECT_EQ(graphics, c.graphics);
}

// Audio takes the last enabled track, or the first one if none is enabled: IDs 2 and 5 give 5 when
// both are enabled and 2 when neither is. Graphics has no such fallback: a disabled track gives
// -2, an enabled one replaces that, and a disabled one after it does not undo the choice, so 7
// stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultTracks,
    ::testing::Values(
        DefaultCase{"LastEnabledAudio",
                    {{2, "soun", 1, false}, {3, "soun", 1, true}, {4, "soun", 1, false}},
                    3,
                    -1},
        DefaultCase{
            "FirstAudioWhenNoneIsEnabled", {{2, "soun", 1, false}, {5, "soun", 1, false}}, 2, -1},
        DefaultCase{"LastOfTwoEnabledAudio", {{2, "soun", 1, true}, {5, "soun", 1, true}}, 5, -1},
        DefaultCase{"NoAudio", {{1, "vide", 1, true}}, -1, -1},
        DefaultCase{"DisabledGraphics", {{1, "soun", 1, true}, {6, "GRAP", 8, false}}, 1, -2},
        DefaultCase{"EnabledGraphicsAfterADisabledOne",
                    {{6, "GRAP", 8, false}, {7, "GRAP", 8, true}},
                    -1,
                    7},
        DefaultCase{"DisabledGraphicsAfterAnEnabledOne",
                    {{7, "GRAP", 8, true}, {8, "GRAP", 8, false}},
                    -1,
                    7},
        // The stored kind and handler decide, and a track without user metadata is passed over.
        DefaultCase{"KindMustMatchTheHandler",
                    {{2, "soun", 8, true}, {3, "GRAP", 1, true}, {4, "soun", std::nullopt, true}},
                    -1,
                    -1}),
    ByCaseName());

TEST(DefaultTracksWithoutTracks, AnswerNothingAndLeaveTheOutputs) {
    // A movie without a track is refused when parsed, so no tree reaches the query.
    TarnFileSpec plan;
    plan.movie.tracks = {};
    RetrieverOnFile f(plan);
    EXPECT_EQ(f.opened, 0);
    TarnMetadataRetriever unopened;
    // Covers a retriever whose file was refused and one that was given no file. Both return 0 and
    // write nothing, unlike an accepted file without a match, which returns 1 and writes -1.
    for (TarnMetadataRetriever* r : {&f.retriever, &unopened}) {
        int audio = 77;
        int graphics = 77;
        EXPECT_EQ(r->extractTarnDefaultTrackID(&audio, &graphics), 0);
        EXPECT_EQ(audio, 77);
        EXPECT_EQ(graphics, 77);
    }
}

}  // namespace
}  // namespace TARN
