// Icon images and wallpapers: artwork references resolved through the movie's MTHD id and MDST
// table, and read from the MTSD atom of the data source.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"
#include "retriever/TarnMetadataRetriever.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/CaseNames.h"
#include "tests/support/RetrieverFixture.h"
#include "tests/support/TestSupport.h"

namespace TARN {
namespace {

using test::ByCaseName;

using test::BytesOf;
using test::RetrieverOnFile;
using test::TempFile;
using Artworks = std::vector<ByteVector>;

using MetadataType::kIconImage;
using MetadataType::kWallpaper;
// The id given to the movie's sample index. A reference counts only if it carries this id; the
// records below use 9 for one that belongs elsewhere.
constexpr uint32_t kIndexId = 7;

// Bytes that count up from `first` and wrap after 255, so a copy taken from the wrong offset or
// with the wrong length compares unequal.
ByteVector Pattern(size_t size, uint8_t first) {
    ByteVector bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// The two samples differ in length and share no byte value (0 to 39 against 100 to 159), so a
// mix-up between them shows.
const ByteVector kFirst = Pattern(40, 0);
const ByteVector kSecond = Pattern(60, 100);

// A caller's list holding one artwork of its own.
struct CallerList {
    // The 0xEE element tells a list the query never touched from one it emptied; starting with an
    // empty list would make the two look alike.
    CallerList() {
        list.AddNew();
        unsigned char mark = 0xEE;
        list.Last()->Load(&mark, 1);
    }
    bool Untouched() const {
        return list.Count() == 1 && BytesOf(*list.Get(0)) == ByteVector{0xEE};
    }
    std::vector<std::optional<ByteVector>> Contents() const {
        std::vector<std::optional<ByteVector>> out;
        for (unsigned i = 0; i < list.Count(); ++i) {
            const ByteStream* stream = list.Get(i);
            // A stream without a buffer becomes nullopt, which keeps an element whose read failed
            // apart from one that holds bytes.
            out.push_back(stream->Ref() != nullptr ? std::optional<ByteVector>(BytesOf(*stream))
                                                   : std::nullopt);
        }
        return out;
    }
    KelList<ByteStream> list;
};

UserMetadata MovieArtworks(const std::vector<MetadataRecord>& records,
                           const std::vector<SampleEntry>& samples) {
    UserMetadata movie;
    movie.records = records;
    movie.sampleIndex = SampleIndex{0, 0, kIndexId, samples};
    return movie;
}

// Item indices count the records of one type in file order, so the wallpaper record in third place
// takes no icon index: the icon records are eng 0, fra 1, deu 2, jpn 3, spa 4, ita 5 and kor 6.
// Each reference is an index id and a sample number counted from 1, so with two samples the
// numbers 0 (jpn) and 3 (spa) are out of range.
TarnFileSpec ArtworkFile() {
    TarnFileSpec plan;
    plan.movie.usmt = MovieArtworks(
        {
            ArtworkRecord(kIconImage, "eng", {{kIndexId, 1}, {kIndexId, 2}}),
            ArtworkRecord(kIconImage, "fra", {{9, 1}}),
            ArtworkRecord(kWallpaper, "eng", {{kIndexId, 2}}),
            ArtworkRecord(kIconImage, "deu", {{9, 1}, {kIndexId, 2}}),
            ArtworkRecord(kIconImage, "jpn", {{kIndexId, 1}, {kIndexId, 0}}),
            ArtworkRecord(kIconImage, "spa", {{kIndexId, 2}, {kIndexId, 3}}),
            TextRecord(kIconImage, "ita", "no artworks"),
            ArtworkRecord(kIconImage, "kor", {}),
        },
        SampleEntries({kFirst, kSecond}));
    // The store holds the same samples, in the same order, as the index built above; the offsets
    // in the index are right only while the two agree.
    plan.mtsd = Artworks{kFirst, kSecond};
    return plan;
}

using Contents = std::vector<std::optional<ByteVector>>;

struct IconCase {
    const char* name;
    int itemIndex;
    int result;
    std::optional<Contents> list;  // none: the caller's list is untouched
};

void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }

class IconImages : public ::testing::TestWithParam<IconCase> {};

TEST_P(IconImages, AreReadThroughTheMoviesSampleIndex) {
    const IconCase& c = GetParam();
    RetrieverOnFile f(ArtworkFile());
    ASSERT_TRUE(f.opened);
    CallerList caller;
    EXPECT_EQ(f.retriever.extractTarnIconImage(c.itemIndex, &caller.list), c.result);
    // Tests whether an expectation is present, not whether it has elements: an empty Contents{}
    // still takes this branch and requires a list that was cleared.
    if (c.list) {
        EXPECT_EQ(caller.Contents(), *c.list);
    } else {
        EXPECT_TRUE(caller.Untouched());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IconImages,
    ::testing::Values(IconCase{"EveryArtworkInOrder", 0, 1, Contents{kFirst, kSecond}},
                      IconCase{"ForeignIdOnlyEmptiesTheList", 1, 0, Contents{}},
                      IconCase{"ForeignIdIsSkipped", 2, 1, Contents{kSecond}},
                      // A bad sample number fails the query, keeping what was read before it.
                      IconCase{"SampleNumberZero", 3, 0, Contents{kFirst}},
                      IconCase{"SampleNumberPastTheTable", 4, 0, Contents{kSecond}},
                      IconCase{"RecordWithoutArtworkValue", 5, 0, std::nullopt},
                      IconCase{"ArtworkValueWithoutReferences", 6, 0, std::nullopt},
                      IconCase{"NoSuchRecord", 7, 0, std::nullopt},
                      IconCase{"NegativeItem", -1, 0, std::nullopt}),
    ByCaseName());

// The single wallpaper record stands third in the file but answers to item 0. Item 1 finds nothing
// and leaves the list alone, although more icon records follow. A null list gives 0 from both
// queries.
TEST(Wallpapers, AreRankedAmongWallpaperRecordsOnly) {
    RetrieverOnFile f(ArtworkFile());
    ASSERT_TRUE(f.opened);
    CallerList caller;
    EXPECT_EQ(f.retriever.extractTarnWallpaper(0, &caller.list), 1);
    EXPECT_EQ(caller.Contents(), Contents{kSecond});
    CallerList other;
    EXPECT_EQ(f.retriever.extractTarnWallpaper(1, &other.list), 0);
    EXPECT_TRUE(other.Untouched());
    EXPECT_EQ(f.retriever.extractTarnWallpaper(0, nullptr), 0);
    EXPECT_EQ(f.retriever.extractTarnIconImage(0, nullptr), 0);
}

TEST(Artworks, MissingStoreOrIndexLeavesTheCallersList) {
    TarnFileSpec withoutMtsd = ArtworkFile();
    withoutMtsd.mtsd.reset();
    TarnFileSpec withoutIndex = ArtworkFile();
    withoutIndex.movie.usmt->sampleIndex.reset();
    TarnFileSpec trackLevelOnly = ArtworkFile();  // the track's index does not count
    // The track must get its copy before the movie's index is dropped in the next step. In the
    // other order the track would have no index either, and the case would repeat withoutIndex.
    trackLevelOnly.movie.tracks[0].usmt = trackLevelOnly.movie.usmt;
    trackLevelOnly.movie.usmt->sampleIndex.reset();
    for (const TarnFileSpec* plan : {&withoutMtsd, &withoutIndex, &trackLevelOnly}) {
        RetrieverOnFile f(*plan);
        ASSERT_TRUE(f.opened);
        CallerList caller;
        EXPECT_EQ(f.retriever.extractTarnIconImage(0, &caller.list), 0);
        EXPECT_TRUE(caller.Untouched());
    }
    TarnMetadataRetriever unopened;
    CallerList caller;
    EXPECT_EQ(unopened.extractTarnIconImage(0, &caller.list), 0);
    EXPECT_TRUE(caller.Untouched());
}

// The described file, then a free atom that brings the next atom to `mtsdStart`, then an MTSD
// atom holding `samples`.
TarnWriter WithMtsdAt(const TarnFileSpec& file, size_t mtsdStart,
                      const std::vector<ByteVector>& samples) {
    TarnWriter w = TarnFileBytes(file);
    const size_t header = 8;
    // The free atom needs at least its 8-byte header, so a file that already reaches too far gives
    // an empty writer, and the caller's size assertion stops the test.
    if (w.Size() + header > mtsdStart) return TarnWriter();
    // For example, a file of 600 bytes gets 1000 - 600 - 8 = 392 zero bytes, and the free atom
    // spans bytes 600 to 999.
    const size_t fill = mtsdStart - w.Size() - header;
    w.Begin("free").Zeros(fill).End();
    WriteMtsd(w, samples);
    return w;
}

TEST(Artworks, SampleOffsetsCountFromTheMtsdAtomInsideAWindow) {
    const ByteVector sample = Pattern(100, 50);
    TarnFileSpec plan;
    // Offset 24 skips the start of the MTSD atom, up to its first sample. The atom begins at byte
    // 1000 of the window, so the sample is at 1024 there and at 777 + 1024 = 1801 in the file.
    // Counting from the window's or the file's start would read other bytes.
    plan.movie.usmt = MovieArtworks({ArtworkRecord(kIconImage, "eng", {{kIndexId, 1}})},
                                    {SampleEntry{0, 24, 100}});
    const TarnWriter bytes = WithMtsdAt(plan, 1000, {sample});
    ASSERT_EQ(bytes.Size(), 1124u);  // the MTSD atom spans bytes 1000 to 1123
    const size_t start = 777;
    TempFile file(bytes, start, 256);
    TarnMetadataRetriever retriever;
    ASSERT_EQ(retriever.setDataSource(file.fd(), start, static_cast<int64_t>(bytes.Size())), 1);
    CallerList caller;
    ASSERT_EQ(retriever.extractTarnIconImage(0, &caller.list), 1);
    // Confirms the layout the test built before the retriever's copy is judged by it.
    const ByteVector at1024(bytes.Data().begin() + 1024, bytes.Data().begin() + 1124);
    EXPECT_EQ(at1024, sample);
    EXPECT_EQ(caller.Contents(), Contents{sample});
}

struct BoundsCase {
    const char* name;
    uint32_t offset;  // from the MTSD atom's first byte
    uint32_t size;
    int result;
};

void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }

class ArtworkBounds : public ::testing::TestWithParam<BoundsCase> {};

// The MTSD atom is the last atom of the window, holding 64 bytes; 4096 bytes of padding follow
// the window. Reads are not limited to the window: a sample must lie inside the file.
TEST_P(ArtworkBounds, SampleMustLieInsideTheFile) {
    const BoundsCase& c = GetParam();
    const ByteVector payload = Pattern(64, 1);
    TarnFileSpec plan;
    plan.movie.usmt = MovieArtworks({ArtworkRecord(kIconImage, "eng", {{kIndexId, 1}})},
                                    {SampleEntry{0, c.offset, c.size}});
    plan.mtsd = Artworks{payload};
    const TarnWriter bytes = TarnFileBytes(plan);
    const size_t start = 100;
    const size_t after = 4096;
    TempFile file(bytes, start, after);
    TarnMetadataRetriever retriever;
    ASSERT_EQ(retriever.setDataSource(file.fd(), start, static_cast<int64_t>(bytes.Size())), 1);
    CallerList caller;
    size_t largest = 0;
    {
        // The probe lives in its own block around the query, and its result is read before the
        // expected bytes are built below, so their buffers do not count.
        test::AllocationProbe probe;
        EXPECT_EQ(retriever.extractTarnIconImage(0, &caller.list), c.result);
        largest = probe.largest();
    }
    // Even a sample that claims almost 4 GiB must be refused before a buffer of that size is
    // requested.
    EXPECT_LE(largest, bytes.Size() + after);
    if (c.result) {
        ByteVector source = bytes.Data();
        source.insert(source.end(), after, 0x5A);  // the padding TempFile writes
        // The MTSD atom is the last 24 + 64 = 88 bytes of the window, so subtracting both gives
        // its first byte. Offset 88 then lands on bytes.Size(), the first byte of padding.
        const auto first =
            source.begin() + static_cast<std::ptrdiff_t>(bytes.Size() - 64 - 24 + c.offset);
        EXPECT_EQ(caller.Contents(),
                  Contents{ByteVector(first, first + static_cast<std::ptrdiff_t>(c.size))});
    } else {
        EXPECT_EQ(caller.Contents(), Contents{std::nullopt});  // the element that failed
    }
}

// Offset 24 plus size 64 ends exactly at the window's end, and 4096 more at the file's end. In the
// two huge cases the sum passes 32 bits: 0xFFFFFFF0 + 16 would wrap to 0 and 24 + 0xFFFFFFF0 to 8,
// both of which look in range.
INSTANTIATE_TEST_SUITE_P(Cases, ArtworkBounds,
                         ::testing::Values(BoundsCase{"WholePayload", 24, 64, 1},
                                           BoundsCase{"TheMtsdAtomItself", 0, 88, 1},
                                           BoundsCase{"OneBytePastTheWindow", 24, 65, 1},
                                           BoundsCase{"StartsAtTheWindowsEnd", 88, 1, 1},
                                           BoundsCase{"ToTheEndOfTheFile", 24, 64 + 4096, 1},
                                           BoundsCase{"OneBytePastTheFile", 24, 64 + 4097, 0},
                                           BoundsCase{"StartsPastTheEnd", 0x10000, 4, 0},
                                           BoundsCase{"HugeSize", 24, 0xFFFFFFF0, 0},
                                           BoundsCase{"HugeOffset", 0xFFFFFFF0, 16, 0}),
                         ByCaseName());

// The copies are checked as they are made, each against the file and all of them against
// what the data source holds: the reference that breaks the bound fails the query there, after
// the artworks read before it, and its element stays, empty. No copy is allocated beyond the
// file.
TEST(Artworks, CopiesAreBoundedAsTheyAreMade) {
    const ByteVector small = Pattern(100, 3);
    const ByteVector large = Pattern(3000, 9);
    // In the first case the second sample alone is larger than the file. In the second each sample
    // fits, but the running total goes 100, 3100, 6100 and outgrows the file at the third
    // reference. In both the last reference is a good one, and its absence from the list shows
    // that the query stopped at the failure.
    const struct {
        const char* name;
        std::vector<SampleEntry> samples;  // offsets from the MTSD atom's first byte
        std::vector<ArtworkRef> references;
        Contents list;
    } cases[] = {
        {"a sample larger than the file after one that fits",
         {SampleEntry{0, 24, 100}, SampleEntry{0, 124, 0x7FFFFFF0}},
         {{kIndexId, 1}, {kIndexId, 2}, {kIndexId, 1}},
         Contents{small, std::nullopt}},
        {"one large sample named until the copies outgrow the file",
         {SampleEntry{0, 24, 100}, SampleEntry{0, 124, 3000}},
         {{kIndexId, 1}, {kIndexId, 2}, {kIndexId, 2}, {kIndexId, 1}},
         Contents{small, large, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TarnFileSpec plan;
        plan.movie.usmt =
            MovieArtworks({ArtworkRecord(kIconImage, "eng", c.references)}, c.samples);
        plan.mtsd = Artworks{small, large};
        const TarnWriter bytes = TarnFileBytes(plan);
        // The second case depends on this: the file must be shorter than two copies of the large
        // sample, 6000 bytes, or the repeated reference would still fit.
        ASSERT_LT(bytes.Size(), 2 * large.size());
        RetrieverOnFile f(bytes);
        ASSERT_TRUE(f.opened);
        CallerList caller;
        size_t largest = 0;
        {
            test::AllocationProbe probe;
            EXPECT_EQ(f.retriever.extractTarnIconImage(0, &caller.list), 0);
            largest = probe.largest();
        }
        EXPECT_LE(largest, bytes.Size());
        EXPECT_EQ(caller.Contents(), c.list);
    }
}

}  // namespace
}  // namespace TARN
