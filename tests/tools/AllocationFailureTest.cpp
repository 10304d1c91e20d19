// Every allocation of a parse of the demo file (as tarnmake --demo writes it) fails in turn. Each
// failure must give a parse result code the library names, or refuse before parsing; it must never
// pass for a success with less in it, leave anything allocated once the retriever is gone, or keep
// the retriever from opening the file afterwards. Under ASan the same run shows no leak and no bad
// access.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "atoms/FormatConstants.h"
#include "atoms/ResultCodes.h"
#include "base/TreePool.h"
#include "base/platform/VideoFrame.h"
#include "retriever/MetadataKeys.h"
#include "retriever/TarnHostHooks.h"
#include "retriever/TarnMetadataRetrieverInterface.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/support/ToolRunner.h"

namespace TARN::test {
namespace {

using Retriever = TarnMetadataRetrieverInterface;

// The refusals log a line each; the run does not need them.
void Quiet(int, const char*, const char*) {}

// The demo file, as tarnmake --demo writes it; empty when tarnmake failed.
std::string WriteDemo(const ScratchDir& dir) {
    const std::string path = dir.File("demo.tarn");
    return RunTool("tarnmake", {"--demo", "-o", path}).status == 0 ? path : std::string();
}

// What a retriever answers: the standard keys, the track count and the default tracks.
std::vector<std::optional<std::string>> Answers(Retriever* retriever) {
    std::vector<std::optional<std::string>> answers;
    for (const NamedMetadataKey& key : kAnsweredKeys) {
        const char* text = retriever->extractMetadata(key.key);
        answers.push_back(text != nullptr ? std::optional<std::string>(text) : std::nullopt);
    }
    answers.push_back(std::to_string(retriever->getTarnMetadataTrackCount()));
    int audio = 0;
    int graphics = 0;
    if (retriever->extractTarnDefaultTrackID(&audio, &graphics)) {
        answers.push_back(std::to_string(audio) + " " + std::to_string(graphics));
    } else {
        answers.push_back(std::nullopt);
    }
    return answers;
}

struct FailedParse {
    bool created = false;                             // create() gave a retriever
    int opened = 0;                                   // setDataSource's result
    bool parsed = false;                              // a parse ran and left its result code
    int code = 0;                                     // that code
    bool failed = false;                              // the chosen allocation was made and refused
    size_t allocations = 0;                           // nothrow allocations made
    std::vector<std::optional<std::string>> answers;  // when opened
    int reopened = 0;  // setDataSource on the same retriever, nothing failing
};

// How a run gives the retriever its data source: setDataSource's result.
using OpenSource = std::function<int(Retriever*)>;

// Creates a retriever and opens the source with the `failAt`-th allocation failing (0: none),
// then opens it once more with nothing failing, and deletes the retriever. The thread first
// frees the tree blocks it kept from the last parse, so that the parse allocates its own.
FailedParse ParseFailing(const OpenSource& open, size_t failAt) {
    FailedParse run;
    std::unique_ptr<Retriever> retriever;
    TreePool::FreeThreadSpareBlocks();
    {
        AllocationFailure failure(failAt);
        retriever.reset(Retriever::create());
        if (retriever != nullptr) {
            run.created = true;
            run.opened = open(retriever.get());
            run.parsed = LastParseResultOf(retriever.get(), &run.code);
        }
        run.failed = failure.failed();
        run.allocations = failure.nothrowCount();
    }
    if (retriever == nullptr) return run;
    if (run.opened == 1) run.answers = Answers(retriever.get());
    run.reopened = open(retriever.get());
    return run;
}

// Fails every allocation of the parse of `open`'s source in turn.
void ExpectEveryFailedAllocationRefusedCleanly(const OpenSource& open) {
    setLogSink(Quiet);
    // The first parse on a thread allocates the reader's read-ahead block, which the thread then
    // keeps for its next reader; the reference is the parse after it, as every run below is.
    // (Failing that block's allocation is the reader's own test.)
    ParseFailing(open, 0);
    const FailedParse reference = ParseFailing(open, 0);
    ASSERT_EQ(reference.opened, 1);
    ASSERT_GT(reference.allocations, 0u);
    const std::vector<std::optional<std::string>> expected = reference.answers;

    for (size_t n = 1; n <= reference.allocations; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " +
                     std::to_string(reference.allocations));
        TreePool::FreeThreadSpareBlocks();
        const long liveBefore = LiveBlocks();
        {
            const FailedParse run = ParseFailing(open, n);
            ASSERT_TRUE(run.failed);
            if (run.created) {
                if (run.opened == 1) {
                    // Only an allocation the answers do not depend on may fail unrefused.
                    EXPECT_EQ(run.answers, expected);
                } else if (run.parsed) {
                    EXPECT_NE(run.code, kResultOk);
                    EXPECT_NE(LookupResultCode(run.code), nullptr) << "code " << run.code;
                }
                EXPECT_EQ(run.reopened, 1);
            }
        }
        // The blocks this run's tree left to the thread are no block left behind.
        TreePool::FreeThreadSpareBlocks();
        EXPECT_EQ(LiveBlocks(), liveBefore) << "blocks left behind";
    }
    setLogSink(nullptr);
}

TEST(AllocationFailure, EveryFailedAllocationOfTheDemoParseIsRefusedCleanly) {
    const ScratchDir dir;
    const std::string demo = WriteDemo(dir);
    ASSERT_FALSE(demo.empty());
    ExpectEveryFailedAllocationRefusedCleanly(
        [&](Retriever* r) { return r->setDataSource(demo.c_str()); });
}

// The same demo inside a larger file, read through a descriptor window as a host does.
TEST(AllocationFailure, EveryFailedAllocationOfAWindowParseIsRefusedCleanly) {
    const ScratchDir dir;
    const std::string demo = WriteDemo(dir);
    ASSERT_FALSE(demo.empty());
    const std::vector<uint8_t> bytes = ReadBytes(demo);
    TempFile padded(bytes, 1000, 50);
    const int fd = padded.fd();
    const int64_t length = static_cast<int64_t>(bytes.size());
    ExpectEveryFailedAllocationRefusedCleanly(
        [&](Retriever* r) { return r->setDataSource(fd, 1000, length); });
}

// What one query answers, as text, or nothing when it gives no answer (0 or null).
using Answer = std::optional<std::string>;

std::string Hex(const uint8_t* bytes, size_t size) {
    uint32_t hash = 2166136261u;  // FNV-1a: enough to tell two byte strings apart here
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return std::to_string(size) + ":" + std::to_string(hash);
}

template <typename List, typename Describe>
Answer ListAnswer(int result, const List& list, Describe describe) {
    if (result == 0) return std::nullopt;  // what the list holds then is no answer
    std::string answer = std::to_string(result);
    for (unsigned i = 0; i < list.Count(); ++i) answer += " " + describe(*list.Get(i));
    return answer;
}

std::string DescribeText(const StringUTF16BE& text) {
    return Hex(reinterpret_cast<const uint8_t*>(text.Ref()), 2 * size_t{text.Len()});
}
std::string DescribeBytes(const ByteStream& bytes) { return Hex(bytes.Ref(), bytes.Size()); }

constexpr int kDemoRawType = 3;  // the demo's record of raw bytes

struct QueryCase {
    const char* name;
    std::function<Answer(Retriever*)> ask;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

Answer KeyAnswer(const char* text) { return text != nullptr ? Answer(text) : std::nullopt; }

const QueryCase kQueries[] = {
    {"TitleKey", [](Retriever* r) { return KeyAnswer(r->extractMetadata(kKeyTitle)); }},
    {"DateKey", [](Retriever* r) { return KeyAnswer(r->extractMetadata(kKeyDate)); }},
    {"DurationKey", [](Retriever* r) { return KeyAnswer(r->extractMetadata(kKeyDuration)); }},
    {"NumTracksKey", [](Retriever* r) { return KeyAnswer(r->extractMetadata(kKeyNumTracks)); }},
    {"VideoWidthKey", [](Retriever* r) { return KeyAnswer(r->extractMetadata(kKeyVideoWidth)); }},
    {"Titles",
     [](Retriever* r) {
         KelList<StringUTF16BE> texts;
         const int result = r->extractTarnMetadata(MetadataType::kTitle, 0, &texts);
         return ListAnswer(result, texts, DescribeText);
     }},
    {"TitleItem",
     [](Retriever* r) -> Answer {
         StringUTF16BE text;
         if (r->extractTarnMetadata(MetadataType::kTitle, 0, 1, &text) == 0) return std::nullopt;
         return DescribeText(text);
     }},
    {"RawItem",
     [](Retriever* r) -> Answer {
         ByteStream value;
         if (r->extractTarnMetadataAtBinary(kDemoRawType, 0, 0, &value) == 0) return std::nullopt;
         return DescribeBytes(value);
     }},
    {"TitleLanguages",
     [](Retriever* r) {
         KelList<LanguageISO6392T> languages;
         const int result = r->extractTarnMetadataLanguage(MetadataType::kTitle, 0, &languages);
         return ListAnswer(result, languages, [](const LanguageISO6392T& language) {
             return std::string(language.Code());
         });
     }},
    {"EncodingTypes",
     [](Retriever* r) {
         KelList<unsigned short> encodings;
         const int result = r->extractTarnMetadataEncodingType(MetadataType::kTitle, 0, &encodings);
         return ListAnswer(result, encodings,
                           [](unsigned short encoding) { return std::to_string(encoding); });
     }},
    {"UserDefinedTypes",
     [](Retriever* r) {
         KelList<uint32_t> types;
         return ListAnswer(r->extractTarnUserDefinedMetadataType(0, &types), types,
                           [](uint32_t type) { return std::to_string(type); });
     }},
    {"TypeDescriptions",
     [](Retriever* r) {
         KelList<StringUTF16BE> descriptions;
         const int result = r->extractTarnUserDefinedMetadataTypeDescription(0, &descriptions);
         return ListAnswer(result, descriptions, DescribeText);
     }},
    {"IconArtworks",
     [](Retriever* r) {
         KelList<ByteStream> artworks;
         return ListAnswer(r->extractTarnIconImage(0, &artworks), artworks, DescribeBytes);
     }},
    {"Wallpapers",
     [](Retriever* r) {
         KelList<ByteStream> artworks;
         return ListAnswer(r->extractTarnWallpaper(0, &artworks), artworks, DescribeBytes);
     }},
    {"IconFrame",
     [](Retriever* r) -> Answer {
         std::unique_ptr<android::VideoFrame> frame(r->getTarnIconImage());
         if (frame == nullptr) return std::nullopt;
         return std::to_string(frame->mWidth) + "x" + std::to_string(frame->mHeight) + " " +
                Hex(frame->mData, frame->mSize);
     }},
};

class QueryAllocationFailure : public ::testing::TestWithParam<QueryCase> {};

// After an accepted parse, every allocation of a query fails in turn: the query gives its
// answer or none, leaks nothing, and gives its answer when asked again.
TEST_P(QueryAllocationFailure, GivesItsAnswerOrNoneAndLeaksNothing) {
    const ScratchDir dir;
    const std::string demo = WriteDemo(dir);
    ASSERT_FALSE(demo.empty());
    const ScopedProperty language("persist.sys.language", "en");
    setLogSink(Quiet);
    const auto ask = GetParam().ask;

    Answer expected;
    size_t allocations = 0;
    {
        std::unique_ptr<Retriever> retriever(Retriever::create());
        ASSERT_EQ(retriever->setDataSource(demo.c_str()), 1);
        AllocationFailure counting(0);
        expected = ask(retriever.get());
        allocations = counting.nothrowCount();
    }
    ASSERT_TRUE(expected.has_value());

    for (size_t n = 1; n <= allocations; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations));
        const long liveBefore = LiveBlocks();
        {
            std::unique_ptr<Retriever> retriever(Retriever::create());
            ASSERT_EQ(retriever->setDataSource(demo.c_str()), 1);
            Answer answer;
            {
                AllocationFailure failure(n);
                answer = ask(retriever.get());
                ASSERT_TRUE(failure.failed());
            }
            if (answer.has_value()) {
                EXPECT_EQ(*answer, *expected);
            }
            EXPECT_EQ(ask(retriever.get()), expected) << "asked again";
        }
        EXPECT_EQ(LiveBlocks(), liveBefore) << "blocks left behind";
    }
    setLogSink(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Queries, QueryAllocationFailure, ::testing::ValuesIn(kQueries),
                         ByCaseName());

}  // namespace
}  // namespace TARN::test
