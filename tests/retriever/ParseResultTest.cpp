// The result code of the last parse and the parsed tree, as a host reads them without the log.
#include <gtest/gtest.h>

#include <memory>

#include "atoms/ResultCodes.h"
#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"
#include "retriever/TarnMetadataRetriever.h"
#include "retriever/TreeLookups.h"
#include "tests/support/TestSupport.h"

namespace TARN {
namespace {

using test::FileWithoutMoov;
using test::ScopedProperty;
using test::TempFile;

TarnFileSpec TwoTracks() {
    TarnFileSpec plan;
    plan.movie.tracks = {VideoTrack(1), AudioTrack(2)};
    return plan;
}

// For both retrievers the factory makes: no result before a data source and after one that
// cannot be opened; the refusal's code; kResultOk and the tree once a file is accepted.
TEST(ParseResult, EachDataSourceLeavesItsOwnResult) {
    TempFile refused(FileWithoutMoov());
    TempFile accepted(TarnFileBytes(TwoTracks()));
    for (const char* filter : {"1", "0"}) {
        SCOPED_TRACE(filter);
        ScopedProperty property("debug.libtarnengine.filteraudio", filter);
        std::unique_ptr<TarnMetadataRetrieverInterface> retriever(
            TarnMetadataRetrieverInterface::create());
        ASSERT_NE(retriever, nullptr);
        int code = 12345;
        EXPECT_FALSE(LastParseResultOf(retriever.get(), &code));
        EXPECT_EQ(code, 12345) << "untouched when there is no result";

        EXPECT_EQ(retriever->setDataSource(refused.c_str()), 0);
        ASSERT_TRUE(LastParseResultOf(retriever.get(), &code));
        EXPECT_EQ(code, kResultMissingAtom);
        EXPECT_EQ(ParsedTreeOf(retriever.get()), nullptr);

        EXPECT_EQ(retriever->setDataSource(accepted.c_str()), 1);
        ASSERT_TRUE(LastParseResultOf(retriever.get(), &code));
        EXPECT_EQ(code, kResultOk);
        const TarnMpeg4File* tree = ParsedTreeOf(retriever.get());
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(TrackCountOf(tree), 2u);
        EXPECT_EQ(HandlerTypeOf(TrakAt(tree, 2)), HandlerType::kSound);
        EXPECT_EQ(TrakWithId(tree, 2), TrakAt(tree, 2));

        EXPECT_EQ(retriever->setDataSource("/nonexistent/file.tarn"), 0);
        EXPECT_FALSE(LastParseResultOf(retriever.get(), &code));
        EXPECT_EQ(ParsedTreeOf(retriever.get()), nullptr);
    }
}

TEST(ParseResult, LookupsInNoTreeFindNothing) {
    EXPECT_EQ(TrackCountOf(nullptr), 0u);
    EXPECT_EQ(TrakAt(nullptr, 1), nullptr);
    EXPECT_EQ(TrakWithId(nullptr, 1), nullptr);
    EXPECT_EQ(UserMetadataAt(nullptr, 0), nullptr);
    EXPECT_EQ(RecordsAt(nullptr, 0), nullptr);
    EXPECT_EQ(HandlerTypeOf(nullptr), 0u);
    EXPECT_FALSE(LastParseResultOf(nullptr, nullptr));
}

}  // namespace
}  // namespace TARN
