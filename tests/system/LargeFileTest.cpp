// A Tarn file in a sparse file over 4 GiB: read by path across 4.5 GiB of skipped atoms, and
// through a window that starts 4.5 GiB in. 32-bit CPUs must read it as 64-bit ones do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"
#include "retriever/MetadataKeys.h"
#include "retriever/TarnMetadataRetriever.h"
#include "tests/support/LargeSparseFile.h"

namespace TARN {
namespace {

using test::LargeSparseFile;

// The answers of the keys that come from the file, "<null>" for none.
std::vector<std::string> Answers(TarnMetadataRetriever& retriever) {
    std::vector<std::string> answers;
    for (int key : {kKeyDate, kKeyTitle, kKeyDuration, kKeyNumTracks, kKeyHasAudio}) {
        const char* text = retriever.extractMetadata(key);
        answers.push_back(text != nullptr ? text : "<null>");
    }
    return answers;
}

TEST(LargeFile, ATarnFilePast4GiBIsReadByPathAndByWindow) {
    TarnFileSpec plan;
    plan.movie.creationTime = 4294967295u;
    plan.movie.timescale = 600;
    plan.movie.duration = 90000;
    plan.movie.usmt = UserMetadata{};
    plan.movie.usmt->records = {TextRecord(1, "eng", "Far Away")};
    const ByteVector tarn = TarnFileBytes(plan).Data();
    const std::vector<std::string> expected{"20400206T062815.000Z", "Far Away", "150000", "1",
                                            "yes"};
    const LargeSparseFile large(tarn);

    TarnMetadataRetriever byPath;
    ASSERT_EQ(byPath.setDataSource(large.path().c_str()), 1);
    EXPECT_EQ(Answers(byPath), expected);

    const int fd = open(large.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const int64_t offset = static_cast<int64_t>(large.windowOffset());
    const int64_t length = static_cast<int64_t>(large.windowLength());
    TarnMetadataRetriever byWindow;
    EXPECT_EQ(byWindow.setDataSource(fd, offset, length), 1);
    EXPECT_EQ(Answers(byWindow), expected);
    // The window's end bounds the walk: a window that ends where the moov starts has no movie.
    // Reads are not limited to the window, so one that ends inside the moov's last field reads
    // it whole.
    const ByteVector moovType{'m', 'o', 'o', 'v'};
    const int64_t moovStart =
        std::search(tarn.begin(), tarn.end(), moovType.begin(), moovType.end()) - tarn.begin() - 4;
    TarnMetadataRetriever cut;
    EXPECT_EQ(cut.setDataSource(fd, offset, moovStart), 0);
    TarnMetadataRetriever oneByteShort;
    EXPECT_EQ(oneByteShort.setDataSource(fd, offset, length - 1), 1);
    EXPECT_EQ(Answers(oneByteShort), expected);
    close(fd);
}

}  // namespace
}  // namespace TARN
