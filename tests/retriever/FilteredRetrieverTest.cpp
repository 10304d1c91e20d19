/*
 * Checks the retriever that hides surplus audio tracks, mostly by comparing it with the plain
 * retriever on the same file. The layout tests fix which file track stands behind each visible
 * index; the query tests then ask both retrievers, giving the plain one the file track that the
 * visible index should reach. Movie-level queries must pass through with their item indices
 * unchanged. The remaining tests cover a retriever without a file, one whose next file fails to
 * open, one that changes files, and the property by which the factory picks the class.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "authoring/PngWriter.h"
#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"
#include "base/platform/VideoFrame.h"
#include "retriever/MetadataKeys.h"
#include "retriever/TarnFilteredMetadataRetriever.h"
#include "retriever/TarnMetadataRetriever.h"
#include "tests/support/CaseNames.h"
#include "tests/support/FilteringFixture.h"
#include "tests/support/TestSupport.h"

namespace TARN {
namespace {

using test::ByCaseName;

using test::Audio;
using test::AudioWithPce;
using test::FileWithoutMoov;
using test::FileWithTracks;
using test::kTrackIdBase;
using test::ScopedProperty;
using test::TempFile;
using test::Video;
using test::WithKind;
using test::WithoutMp4a;
using test::WithoutTrackProperty;

// Video, eng stereo (the default audio track), eng 5.1, fra stereo: the 5.1 track takes the
// stereo track's place, so visible 1, 2, 3 are file tracks 1, 3, 4.
std::vector<TrackSpec> EnglishReplacedLayout() {
    // Of the three audio tracks only the first is enabled, which makes file track 2 the default
    // before filtering. The 5.1 track is disabled, so it can become the default only by taking
    // over from the track it replaces.
    return {Video(), Audio("eng", 2), AudioWithPce("eng", false), Audio("fra", 2, false)};
}

// Lets answers that may be null be compared as strings; constructing a std::string from a null
// pointer is undefined.
std::string Text(const char* text) { return text == nullptr ? "(null)" : text; }

// The ASCII letters of a UTF-16BE string.
std::string Ascii(const StringUTF16BE& s) {
    std::string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.Ref());
    // Big-endian units put the low byte second: "A" is stored as 00 41, and index 2 * 0 + 1 picks
    // the 41. Len() is used as a count of 16-bit units, not of bytes.
    for (uint32_t i = 0; i < s.Len(); ++i) out += static_cast<char>(bytes[2 * i + 1]);
    return out;
}

std::string Bytes(const ByteStream& b) {
    std::string out;
    for (uint32_t i = 0; i < b.Size(); ++i) out += std::to_string(b.Ref()[i]) + " ";
    return out;
}

// Layouts

struct LayoutCase {
    const char* name;
    std::vector<TrackSpec> tracks;
    std::vector<int> visible;  // the file track of visible track 1, 2, ...
    const char* numTracks;     // key 10
    int defaultAudio;          // track ID: the last enabled audio track, else the first
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class FilteredLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FilteredLayout, ShowsOneAudioTrackPerLanguage) {
    const LayoutCase& c = GetParam();
    TempFile file(TarnFileBytes(FileWithTracks(c.tracks)));
    TarnFilteredMetadataRetriever retriever;
    ASSERT_EQ(retriever.setDataSource(file.c_str()), 1);

    // Fatal on a mismatch, since the loop below takes its bounds from the expected list.
    ASSERT_EQ(retriever.getTarnMetadataTrackCount(), c.visible.size());
    for (size_t k = 0; k < c.visible.size(); ++k) {
        const int visible = static_cast<int>(k) + 1;
        EXPECT_EQ(retriever.getOriginalTrackIndex(visible), c.visible[k]) << "visible " << visible;
        MtdtAtom::Metadata::TrackProperty* property = retriever.extractTarnTrackProperty(visible);
        // The layout with a track that has no property record gives null here; the index check
        // above still covers that track.
        if (property != nullptr) {
            // Track IDs are the base plus the file track number, so the ID shows which file track
            // the answer came from.
            EXPECT_EQ(property->trackId, kTrackIdBase + static_cast<uint32_t>(c.visible[k]));
        }
    }
    // The index just past the last visible track is refused, even where the file itself has more
    // tracks.
    EXPECT_EQ(retriever.getOriginalTrackIndex(static_cast<int>(c.visible.size()) + 1), -1);
    EXPECT_STREQ(retriever.extractMetadata(kKeyNumTracks), c.numTracks);

    // Both start at 0, a value no case expects, so an output left unwritten is noticed.
    int audio = 0;
    int graphics = 0;
    ASSERT_EQ(retriever.extractTarnDefaultTrackID(&audio, &graphics), 1);
    EXPECT_EQ(audio, c.defaultAudio);
    EXPECT_EQ(graphics, -1);
}

constexpr int kNoAudio = -1;
// The track ID of a file track, counted from 1, as FileWithTracks assigns it.
int Id(int fileTrack) { return static_cast<int>(kTrackIdBase) + fileTrack; }

// A replacing track takes over the position of the one it replaces, so the visible order can
// differ from the file order: in {3, 2, 4}, file track 3 stands where track 1 was. The default is
// the last enabled audio track before filtering, and it moves only when that very track is
// replaced. The choice of the default and the filtering do not agree on what an audio track is:
// the one without mp4a is left out of the filtering but can still be the default, while the kind 8
// one is neither filtered nor chosen.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilteredLayout,
    ::testing::Values(
        // The default audio track was the replaced stereo one: it follows to the 5.1 track.
        LayoutCase{"SixChannelsTakeTheStereoPlace", EnglishReplacedLayout(), {1, 3, 4}, "3", Id(3)},
        LayoutCase{"LaterStereoIsHidden", {AudioWithPce("eng"), Audio("eng", 2)}, {1}, "1", Id(2)},
        // The default is chosen before the filtering and stays on the hidden track 2.
        LayoutCase{
            "DisabledStereoIsKept", {Audio("eng", 2, false), Audio("eng", 2)}, {1}, "1", Id(2)},
        // Channel configuration 6 and the 5.1 program_config_element both count 6; only the
        // first 6-channel track replaces, and the default follows it once.
        LayoutCase{"FirstSixChannelTrackWins",
                   {Audio("eng", 2), Audio("eng", 2, false), Audio("eng", 6, false),
                    AudioWithPce("eng", false)},
                   {3},
                   "1",
                   Id(3)},
        LayoutCase{
            "MonoIsNeverReplaced", {Audio("jpn", 1), Audio("jpn", 6, false)}, {1}, "1", Id(1)},
        LayoutCase{
            "UndeterminedIsOneLanguage", {Audio("und", 2), Audio("und", 6)}, {2}, "1", Id(2)},
        LayoutCase{"ReplacementKeepsTheFirstPosition",
                   {Audio("eng", 2), Audio("fra", 2), AudioWithPce("eng"), Video()},
                   {3, 2, 4},
                   "3",
                   Id(3)},
        // Not audio tracks for the filtering, so shown whatever their language.
        LayoutCase{"TrackWithoutPropertyIsShown",
                   {Audio("eng", 2), WithoutTrackProperty(AudioWithPce("eng"))},
                   {1, 2},
                   "2",
                   Id(1)},
        LayoutCase{"Kind8SoundIsShown",
                   {Audio("eng", 2), WithKind(AudioWithPce("eng"), 8)},
                   {1, 2},
                   "2",
                   Id(1)},
        LayoutCase{"TrackWithoutMp4aIsShown",
                   {Audio("eng", 2), WithoutMp4a(Audio("eng", 2))},
                   {1, 2},
                   "2",
                   Id(2)},
        LayoutCase{"VideoOnly", {Video(), Video()}, {1, 2}, "2", kNoAudio}),
    ByCaseName());

// Index translation

TEST(FilteredRetriever, TranslatesTheMovieLevelAndRefusesUnknownIndices) {
    TempFile file(TarnFileBytes(FileWithTracks(EnglishReplacedLayout())));
    TarnFilteredMetadataRetriever retriever;
    ASSERT_EQ(retriever.setDataSource(file.c_str()), 1);
    // Index 0 stands for the movie, not for a track, and maps to itself. The layout has three
    // visible tracks, so 4 is the first index past the end although the file has a fourth track.
    // The two extremes check that the range test holds without overflow in the index arithmetic.
    EXPECT_EQ(retriever.getOriginalTrackIndex(0), 0);
    EXPECT_EQ(retriever.getOriginalTrackIndex(-1), -1);
    EXPECT_EQ(retriever.getOriginalTrackIndex(INT_MIN), -1);
    EXPECT_EQ(retriever.getOriginalTrackIndex(4), -1);
    EXPECT_EQ(retriever.getOriginalTrackIndex(INT_MAX), -1);
}

TEST(FilteredRetriever, TrackPropertyOfAVisibleTrackIsThatOfItsFileTrack) {
    TempFile file(TarnFileBytes(FileWithTracks(EnglishReplacedLayout())));
    TarnFilteredMetadataRetriever retriever;
    ASSERT_EQ(retriever.setDataSource(file.c_str()), 1);

    MtdtAtom::Metadata::TrackProperty* property = retriever.extractTarnTrackProperty(2);
    ASSERT_NE(property, nullptr);
    // Without translation, index 2 would give the stereo track's ID, kTrackIdBase + 2. Language
    // and type are the same for both English tracks, so the ID here and the channel count below
    // are what tell them apart.
    EXPECT_EQ(property->trackId, kTrackIdBase + 3);
    EXPECT_EQ(property->trackType, MtdtAtom::Metadata::TrackProperty::TRACK_TYPE_AUDIO);
    EXPECT_STREQ(property->language.Code(), "eng");

    TARN::Vector<StsdAtom::SampleEntry*>* entries = retriever.extractSampleEntries(2);
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(static_cast<StsdAtom::MP4AudioSampleEntry*>((*entries)[0])->channelCount, 6u);
}

// Every track-level query, summarised as text; empty when it fails or finds nothing.
using TrackQuery = std::function<std::string(TarnMetadataRetrieverInterface&, int trackIndex)>;

struct TrackQueryCase {
    const char* name;
    TrackQuery query;
};

constexpr int kTitleType = 1;
constexpr int kRawType = 0x20;

// A failed query always becomes the empty string, whatever it left in its output. The queries
// return "?" for success with an empty list, so the two outcomes never compare equal.
std::string Ok(int result, const std::string& value) { return result ? value : ""; }

const TrackQueryCase kTrackQueries[] = {
    {"MetadataLanguage",
     [](TarnMetadataRetrieverInterface& r, int t) {
         KelList<LanguageISO6392T> list;
         const int result = r.extractTarnMetadataLanguage(kTitleType, t, &list);
         return Ok(result, list.Count() ? list.Get(0)->Code() : "?");
     }},
    {"MetadataTexts",
     [](TarnMetadataRetrieverInterface& r, int t) {
         KelList<StringUTF16BE> list;
         const int result = r.extractTarnMetadata(kTitleType, t, &list);
         return Ok(result, list.Count() ? Ascii(*list.Get(0)) : "?");
     }},
    {"MetadataText",
     [](TarnMetadataRetrieverInterface& r, int t) {
         StringUTF16BE text;
         const int result = r.extractTarnMetadata(kTitleType, t, 0, &text);
         return Ok(result, Ascii(text));
     }},
    {"MetadataAtBinary",
     [](TarnMetadataRetrieverInterface& r, int t) {
         ByteStream value;
         // Item 0 of the raw records: for file track 3 that is the pair {3, 0}, which Bytes()
         // turns into "3 0 ".
         const int result = r.extractTarnMetadataAtBinary(kRawType, t, 0, &value);
         return Ok(result, Bytes(value));
     }},
    {"TrackProperty",
     [](TarnMetadataRetrieverInterface& r, int t) {
         MtdtAtom::Metadata::TrackProperty* property = r.extractTarnTrackProperty(t);
         return property ? std::to_string(property->trackId) : "";
     }},
    {"SampleEntries",
     [](TarnMetadataRetrieverInterface& r, int t) {
         TARN::Vector<StsdAtom::SampleEntry*>* entries = r.extractSampleEntries(t);
         // Null means that the query failed and must give the empty string expected for unknown
         // indices; a list without entries is a success and gets its own text.
         if (entries == nullptr) return std::string();
         if (entries->isEmpty()) return std::string("no entry");
         auto* audio = static_cast<StsdAtom::MP4AudioSampleEntry*>((*entries)[0]);
         return std::to_string(audio->channelCount) + " channels";
     }},
    {"UserDefinedTypes",
     [](TarnMetadataRetrieverInterface& r, int t) {
         KelList<uint32_t> list;
         const int result = r.extractTarnUserDefinedMetadataType(t, &list);
         return Ok(result, list.Count() ? std::to_string(*list.Get(0)) : "?");
     }},
    {"UserDefinedTypeLanguages",
     [](TarnMetadataRetrieverInterface& r, int t) {
         KelList<LanguageISO6392T> list;
         const int result = r.extractTarnUserDefinedMetadataTypeLanguage(t, &list);
         return Ok(result, list.Count() ? list.Get(0)->Code() : "?");
     }},
    {"EncodingTypes",
     [](TarnMetadataRetrieverInterface& r, int t) {
         KelList<unsigned short> list;
         const int result = r.extractTarnMetadataEncodingType(kRawType, t, &list);
         // The count tells tracks apart because MetadataOfTrack adds one raw record more for each
         // higher index.
         return Ok(result, std::to_string(list.Count()) + " records");
     }},
    {"EncodingType",
     [](TarnMetadataRetrieverInterface& r, int t) {
         unsigned short encoding = 0;
         const int result = r.extractTarnMetadataEncodingType(kTitleType, t, 0, &encoding);
         return Ok(result, std::to_string(encoding));
     }},
    {"UserDefinedTypeDescriptions",
     [](TarnMetadataRetrieverInterface& r, int t) {
         KelList<StringUTF16BE> list;
         const int result = r.extractTarnUserDefinedMetadataTypeDescription(t, &list);
         return Ok(result, list.Count() ? Ascii(*list.Get(0)) : "?");
     }},
};

// User metadata that differs in every answer from one track (or the movie, 0) to another.
UserMetadata MetadataOfTrack(int index, std::optional<std::vector<MetadataRecord>> base = {}) {
    // One language for the movie and one for each of four tracks, so `index` must lie between 0
    // and 4; a layout with more tracks needs more entries here.
    static const char* const kLanguages[] = {"deu", "eng", "fra", "ita", "jpn"};
    const std::string language = kLanguages[index];
    const std::string name = std::to_string(index);
    // Records passed in `base` come first and the new ones are appended, so what a track already
    // had is kept.
    std::vector<MetadataRecord> records = base.value_or(std::vector<MetadataRecord>{});
    records.push_back(
        TextRecord(kTitleType, language, "title " + name, static_cast<uint16_t>(0x10 + index)));
    // Adds index + 1 records: one for the movie, four for file track 3. The first byte names the
    // track and the second the record's place.
    for (int k = 0; k <= index; ++k) {
        records.push_back(
            RawRecord(kRawType, {static_cast<uint8_t>(index), static_cast<uint8_t>(k)}));
    }
    UserMetadata metadata;
    // The type number also depends on the index: file track 3 defines 0x1003, which the query
    // prints as 4099.
    metadata.definitions = std::vector<MetadataDefinition>{Definition(
        0x1000u + static_cast<uint32_t>(index), language, Utf16Bytes("definition " + name))};
    metadata.records = records;
    return metadata;
}

TarnFileSpec FileWithTrackMetadata() {
    TarnFileSpec file = FileWithTracks(EnglishReplacedLayout());
    file.movie.usmt = MetadataOfTrack(0);
    for (size_t i = 0; i < file.movie.tracks.size(); ++i) {
        TrackSpec& track = file.movie.tracks[i];
        // The track's existing records are handed on, because the assignment replaces its whole
        // user metadata and would drop whatever FileWithTracks had put there for the filtering to
        // read.
        track.usmt = MetadataOfTrack(static_cast<int>(i) + 1, track.usmt->records);
    }
    return file;
}

void PrintTo(const TrackQueryCase& c, std::ostream* os) { *os << c.name; }

class FilteredTrackQuery : public ::testing::TestWithParam<TrackQueryCase> {};

TEST_P(FilteredTrackQuery, ReachesTheFileTrackOfTheVisibleIndex) {
    TempFile file(TarnFileBytes(FileWithTrackMetadata()));
    TarnMetadataRetriever plain;
    TarnFilteredMetadataRetriever filtered;
    ASSERT_EQ(plain.setDataSource(file.c_str()), 1);
    ASSERT_EQ(filtered.setDataSource(file.c_str()), 1);
    const TrackQuery& query = GetParam().query;

    // Visible 2 is file track 3, whose answers differ from those of file track 2.
    ASSERT_NE(query(plain, 2), query(plain, 3));
    // Indexed by the visible track; entry 0 is the movie, and file track 2 is absent because it is
    // hidden.
    const int fileTrackOf[] = {0, 1, 3, 4};
    for (int visible = 0; visible <= 3; ++visible) {
        EXPECT_EQ(query(filtered, visible), query(plain, fileTrackOf[visible]))
            << "visible " << visible;
    }
    for (int unknown : {-1, 4, INT_MIN}) {
        // The empty string means failure in every query of the table, so an unknown index must not
        // fall back to the movie or to another track.
        EXPECT_EQ(query(filtered, unknown), "") << "visible " << unknown;
    }
}

INSTANTIATE_TEST_SUITE_P(Queries, FilteredTrackQuery, ::testing::ValuesIn(kTrackQueries),
                         ByCaseName());

// Movie-level queries

constexpr uint32_t kArtworkId = 7;

// Four icon records (fra, deu, eng, jpn) naming PNGs 1 to 4, 160x120 to 163x120, four
// wallpaper records naming them in reverse, over the replaced-track layout, whose visible 2
// is file track 3: an item index taken for a track index would land on another record.
TarnFileSpec FileWithArtworks() {
    std::vector<ByteVector> pngs;
    for (uint32_t i = 0; i < 4; ++i) {
        ByteVector png;
        // A non-fatal check, since googletest's ASSERT macros need a function that returns void.
        // The width grows by one per picture, which identifies the picture a decoded icon came
        // from.
        EXPECT_TRUE(EncodePng(SolidImage(160 + i, 120, 10, 20, 30), {}, &png));
        pngs.push_back(png);
    }
    const char* const languages[] = {"fra", "deu", "eng", "jpn"};
    std::vector<MetadataRecord> records;
    for (uint32_t i = 0; i < 4; ++i) {
        // The last argument is the record's selection flag, 10 to 13 for the icons and 20 to 23
        // for the wallpapers, so a flag gives away both the type and the item.
        records.push_back(ArtworkRecord(0x0A04, languages[i], {{kArtworkId, i + 1}}, 10 + i));
    }
    for (uint32_t i = 0; i < 4; ++i) {
        records.push_back(ArtworkRecord(0x0A05, "eng", {{kArtworkId, 4 - i}}, 20 + i));
    }
    TarnFileSpec file = FileWithTracks(EnglishReplacedLayout());
    file.movie.duration = 5000;
    file.movie.creationTime = 3600;
    // Starts the movie's user metadata afresh, so the item indices count the records made here and
    // no others.
    file.movie.usmt = UserMetadata{};
    file.movie.usmt->records = records;
    // The index and the store below are built from the same list in the same order; sample number
    // i + 1 in a record means pngs[i] only because of that.
    file.movie.usmt->sampleIndex = SampleIndex{0, 0, kArtworkId, SampleEntries(pngs)};
    file.mtsd = pngs;
    return file;
}

// Sums up a query as its result and the byte size of each artwork, enough to compare two
// retrievers without comparing the pictures themselves.
std::string Artworks(int result, const KelList<ByteStream>& list) {
    std::string out = std::to_string(result) + ":";
    for (unsigned i = 0; i < list.Count(); ++i) out += std::to_string(list.Get(i)->Size()) + " ";
    return out;
}

TEST(FilteredRetriever, MovieLevelQueriesAnswerAsThePlainRetriever) {
    // Set before the icon is asked for: getTarnIconImage() chooses its record by the device
    // language.
    ScopedProperty language("persist.sys.language", "en");
    TempFile file(TarnFileBytes(FileWithArtworks()));
    TarnMetadataRetriever plain;
    TarnFilteredMetadataRetriever filtered;
    ASSERT_EQ(plain.setDataSource(file.c_str()), 1);
    ASSERT_EQ(filtered.setDataSource(file.c_str()), 1);

    // Item 4 is one past the last record of either type; there the retrievers need only agree, and
    // the checks on the contents are skipped.
    for (int item = 0; item <= 4; ++item) {
        SCOPED_TRACE("item " + std::to_string(item));
        KelList<ByteStream> plainIcons, filteredIcons, plainWalls, filteredWalls;
        const int plainIcon = plain.extractTarnIconImage(item, &plainIcons);
        const int filteredIcon = filtered.extractTarnIconImage(item, &filteredIcons);
        const int plainWall = plain.extractTarnWallpaper(item, &plainWalls);
        const int filteredWall = filtered.extractTarnWallpaper(item, &filteredWalls);
        const std::string icons = Artworks(plainIcon, plainIcons);
        const std::string walls = Artworks(plainWall, plainWalls);
        EXPECT_EQ(Artworks(filteredIcon, filteredIcons), icons);
        EXPECT_EQ(Artworks(filteredWall, filteredWalls), walls);
        if (item < 4) {
            ASSERT_EQ(filteredIcons.Count(), 1u);
            ASSERT_EQ(filteredWalls.Count(), 1u);
            // Item i names picture i + 1 as icon and 4 - i as wallpaper. These are equal for no
            // whole i, so the two answers differ for every item, and a query that looked among the
            // wrong type would show.
            EXPECT_NE(icons, walls);
        }
        for (int type : {0x0A04, 0x0A05}) {
            // Both flags start at 0, so they also compare equal when neither query writes one.
            uint32_t plainFlag = 0;
            uint32_t filteredFlag = 0;
            EXPECT_EQ(filtered.extractTarnArtworkSelectionFlag(type, item, &filteredFlag),
                      plain.extractTarnArtworkSelectionFlag(type, item, &plainFlag));
            EXPECT_EQ(filteredFlag, plainFlag);
        }
    }
    uint32_t flag = 0;
    ASSERT_EQ(filtered.extractTarnArtworkSelectionFlag(0x0A04, 2, &flag), 1);
    // Item 2 carries 10 + 2 = 12. Had the item index been translated like a track index, 2 would
    // have become 3 and the flag 13.
    EXPECT_EQ(flag, 12u);

    // The icon of the device language, record 2.
    std::unique_ptr<android::VideoFrame> plainIcon(plain.getTarnIconImage());
    std::unique_ptr<android::VideoFrame> filteredIcon(filtered.getTarnIconImage());
    ASSERT_NE(plainIcon, nullptr);
    ASSERT_NE(filteredIcon, nullptr);
    // The English record is item 2, whose picture is 160 + 2 pixels wide.
    EXPECT_EQ(filteredIcon->mWidth, 162u);
    EXPECT_EQ(filteredIcon->mHeight, 120u);
    // The sizes must match before the comparison below, which reads plainIcon->mSize bytes from
    // both buffers.
    ASSERT_EQ(filteredIcon->mSize, plainIcon->mSize);
    EXPECT_EQ(std::memcmp(filteredIcon->mData, plainIcon->mData, plainIcon->mSize), 0);

    int64_t duration = 0;
    uint32_t timescale = 0;
    ASSERT_EQ(filtered.extractTarnMovieDurationAndTimescale(&duration, &timescale), 1);
    EXPECT_EQ(duration, 5000);
    EXPECT_EQ(timescale, 1000u);
    uint32_t creation = 0;
    ASSERT_EQ(filtered.extractTarnMovieCreationTime(&creation), 1);
    EXPECT_EQ(creation, 3600u);
    EXPECT_NE(filtered.extractTarnProfile(), nullptr);
}

TEST(FilteredRetriever, KeysOtherThanTheTrackCountSeeEveryTrack) {
    TempFile file(TarnFileBytes(FileWithTracks(EnglishReplacedLayout())));
    TarnMetadataRetriever plain;
    TarnFilteredMetadataRetriever filtered;
    ASSERT_EQ(plain.setDataSource(file.c_str()), 1);
    ASSERT_EQ(filtered.setDataSource(file.c_str()), 1);

    EXPECT_STREQ(filtered.extractMetadata(kKeyHasAudio), "yes");
    // These keys are answered from the whole file, hidden tracks included, so both retrievers must
    // give the same text; Text() lets a key without an answer be compared as well.
    for (int key : {5, 7, 9, 12, 16, 17, 18, 19, 22}) {
        EXPECT_EQ(Text(filtered.extractMetadata(key)), Text(plain.extractMetadata(key)))
            << "key " << key;
    }
    EXPECT_STREQ(plain.extractMetadata(kKeyNumTracks), "4");
    EXPECT_STREQ(filtered.extractMetadata(kKeyNumTracks), "3");
}

// Lifecycle

// Nothing describes a file: no visible track, count "0", no default IDs.
void ExpectNoFile(TarnFilteredMetadataRetriever& retriever) {
    EXPECT_STREQ(retriever.extractMetadata(kKeyNumTracks), "0");
    EXPECT_EQ(retriever.getTarnMetadataTrackCount(), 0u);
    EXPECT_EQ(retriever.getOriginalTrackIndex(1), -1);
    EXPECT_EQ(retriever.extractTarnTrackProperty(1), nullptr);
    // 77 is a marker: a failed query must leave both outputs as the caller set them.
    int audio = 77;
    int graphics = 77;
    EXPECT_EQ(retriever.extractTarnDefaultTrackID(&audio, &graphics), 0);
    EXPECT_EQ(audio, 77);
    EXPECT_EQ(graphics, 77);
}

TEST(FilteredRetriever, AnswersTheTrackCountBeforeAnyDataSource) {
    TarnFilteredMetadataRetriever retriever;
    ExpectNoFile(retriever);
    // Unlike the track count, which is "0" without a file, this key has no answer at all.
    EXPECT_EQ(retriever.extractMetadata(kKeyHasAudio), nullptr);
}

struct FailedSourceCase {
    const char* name;
    // Makes the second setDataSource call and passes on its result, which the test expects to be
    // 0.
    std::function<int(TarnFilteredMetadataRetriever&)> open;
};

void PrintTo(const FailedSourceCase& c, std::ostream* os) { *os << c.name; }

class FilteredFailedSource : public ::testing::TestWithParam<FailedSourceCase> {};

TEST_P(FilteredFailedSource, ForgetsTheFileThatIsNoLongerOpen) {
    TempFile file(TarnFileBytes(FileWithTracks(EnglishReplacedLayout())));
    TarnFilteredMetadataRetriever retriever;
    ASSERT_EQ(retriever.setDataSource(file.c_str()), 1);
    // Makes sure that there is a track mapping to forget; otherwise the checks after the failed
    // call would prove nothing.
    ASSERT_STREQ(retriever.extractMetadata(kKeyNumTracks), "3");

    EXPECT_EQ(GetParam().open(retriever), 0);
    ExpectNoFile(retriever);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilteredFailedSource,
    ::testing::Values(FailedSourceCase{"MissingPath",
                                       [](TarnFilteredMetadataRetriever& r) {
                                           return r.setDataSource("/nonexistent/file.tarn");
                                       }},
                      FailedSourceCase{"InvalidDescriptor",
                                       [](TarnFilteredMetadataRetriever& r) {
                                           return r.setDataSource(-1, 0, 100);
                                       }},
                      FailedSourceCase{"UnparsableDescriptor",
                                       [](TarnFilteredMetadataRetriever& r) {
                                           TempFile bad(FileWithoutMoov());
                                           // `bad` is destroyed only after the return value has
                                           // been computed, so its descriptor stays open
                                           // throughout the call.
                                           return r.setDataSource(
                                               bad.fd(), 0,
                                               static_cast<int64_t>(FileWithoutMoov().Size()));
                                       }}),
    ByCaseName());

TEST(FilteredRetriever, ANewDataSourceIsFilteredAfresh) {
    TempFile first(TarnFileBytes(FileWithTracks(EnglishReplacedLayout())));
    const TarnWriter secondBytes = TarnFileBytes(FileWithTracks({Audio("fra", 2)}));
    TempFile second(secondBytes);
    TarnFilteredMetadataRetriever retriever;
    ASSERT_EQ(retriever.setDataSource(first.c_str()), 1);
    ASSERT_STREQ(retriever.extractMetadata(kKeyNumTracks), "3");

    // The first file was opened by path and this one by descriptor, so the second form of
    // setDataSource must rebuild the mapping too. Index 2, valid in the first file, has to be
    // unknown afterwards.
    ASSERT_EQ(retriever.setDataSource(second.fd(), 0, static_cast<int64_t>(secondBytes.Size())), 1);
    EXPECT_STREQ(retriever.extractMetadata(kKeyNumTracks), "1");
    EXPECT_EQ(retriever.getOriginalTrackIndex(2), -1);
    int audio = 0;
    int graphics = 0;
    ASSERT_EQ(retriever.extractTarnDefaultTrackID(&audio, &graphics), 1);
    EXPECT_EQ(audio, Id(1));
}

// Factory

struct FactoryCase {
    const char* property;  // null: unset
    bool filtered;
};

void PrintTo(const FactoryCase& c, std::ostream* os) {
    *os << (c.property == nullptr ? "unset" : c.property);
}

class RetrieverFactory : public ::testing::TestWithParam<FactoryCase> {};

TEST_P(RetrieverFactory, FiltersWhenThePropertyReadsOne) {
    const FactoryCase c = GetParam();
    // Held outside the condition so that a property set there lasts until the retriever has been
    // created; for the unset case it stays empty and nothing is set.
    std::optional<ScopedProperty> property;
    if (c.property != nullptr) property.emplace("debug.libtarnengine.filteraudio", c.property);
    std::unique_ptr<TarnMetadataRetrieverInterface> retriever(
        TarnMetadataRetrieverInterface::create());
    ASSERT_NE(retriever, nullptr);
    // Both casts are checked because the classes must exclude each other: a filtered retriever is
    // expected not to be a TarnMetadataRetriever by inheritance either.
    EXPECT_EQ(dynamic_cast<TarnFilteredMetadataRetriever*>(retriever.get()) != nullptr, c.filtered);
    EXPECT_EQ(dynamic_cast<TarnMetadataRetriever*>(retriever.get()) != nullptr, !c.filtered);
}

// Filtering is on when the property is unset. A value that is set counts by its leading number, so
// "1abc" reads as 1 and filters, while "abc", which has none, does not, and neither does "2".
INSTANTIATE_TEST_SUITE_P(Cases, RetrieverFactory,
                         ::testing::Values(FactoryCase{nullptr, true}, FactoryCase{"1", true},
                                           FactoryCase{"1abc", true}, FactoryCase{"0", false},
                                           FactoryCase{"2", false}, FactoryCase{"abc", false}));

}  // namespace
}  // namespace TARN
