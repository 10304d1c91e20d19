// Top-level atoms in the forms large recordings use: media data with a 64-bit size (here a
// sparse 5 GiB file, so the suite stays small) and a last atom whose size 0 runs to the end.
// Such a file answers exactly as the same file without the large atom.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"
#include "tests/support/RetrieverAnswers.h"
#include "tests/support/TestSupport.h"

namespace TARN {
namespace {

using test::AnswersOfPath;
using test::RetrieverAnswers;
using test::TempFile;

constexpr uint64_t kFiveGiB = 5ull << 30;
const ByteVector kIcon = ByteVector(300, 0x5C);

TarnFileSpec Movie() {
    TarnFileSpec plan;
    plan.movie.duration = 123456;
    plan.movie.tracks = {AudioTrack(1, "fra"), VideoTrack(2, "eng")};
    UserMetadata movie;
    movie.records = {TextRecord(1, "eng", "Large"), ArtworkRecord(0x0A04, "eng", {{7, 1}})};
    movie.sampleIndex = SampleIndex{0, 0, 7, SampleEntries({kIcon})};
    plan.movie.usmt = movie;
    return plan;
}

// ftyp, PROF and moov of the movie, without its MTSD.
TarnWriter Head() {
    TarnFileSpec plan = Movie();
    TarnWriter w;
    WriteTarnFile(w, plan);
    return w;
}

TarnWriter Mtsd() {
    TarnWriter w;
    WriteMtsd(w, {kIcon});
    return w;
}

// Appends `tail` at the end of the file at `path`.
bool AppendAt(const std::string& path, uint64_t offset, const TarnWriter& tail) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = pwrite(fd, tail.Data().data(), tail.Size(), static_cast<off_t>(offset)) ==
                    static_cast<ssize_t>(tail.Size());
    close(fd);
    return ok;
}

TEST(LargeAtoms, ReferenceFileIsRead) {
    TarnWriter plain = Head();
    plain.Append(Mtsd());
    TempFile file(plain);
    const RetrieverAnswers answers = AnswersOfPath(file.path());
    ASSERT_TRUE(answers.opened);
    EXPECT_EQ(answers.titles, std::vector<std::string>{"Large"});
    EXPECT_EQ(answers.icon, kIcon);
    EXPECT_EQ(answers.duration, 123456);
    EXPECT_EQ(answers.channels, (std::vector<int>{2, -1}));
}

// A 64-bit media data atom of 5 GiB between the moov and the MTSD: the MTSD and its artwork
// lie past 4 GiB.
TEST(LargeAtoms, SixtyFourBitMediaDataOfFiveGiB) {
    TarnWriter plain = Head();
    plain.Append(Mtsd());
    TempFile reference(plain);

    TarnWriter head = Head();
    head.U32(1).Fourcc("mdat").U64(kFiveGiB);
    const uint64_t mtsdAt = head.Size() - 16 + kFiveGiB;
    TempFile large(head);
    ASSERT_TRUE(AppendAt(large.path(), mtsdAt, Mtsd()));  // leaves a hole: a sparse file

    EXPECT_EQ(AnswersOfPath(large.path()), AnswersOfPath(reference.path()));
    EXPECT_EQ(AnswersOfPath(large.path()).icon, kIcon);
}

TEST(LargeAtoms, LastAtomRunningToTheEnd) {
    TarnWriter plain = Head();
    plain.Append(Mtsd());
    TempFile reference(plain);

    TarnWriter toTheEnd = plain;
    toTheEnd.U32(0).Fourcc("mdat").Zeros(1000);
    TempFile last(toTheEnd);
    EXPECT_EQ(AnswersOfPath(last.path()), AnswersOfPath(reference.path()));
    EXPECT_EQ(AnswersOfPath(last.path()).icon, kIcon);
}

TEST(LargeAtoms, SixtyFourBitSizePastTheEndIsRefused) {
    TarnWriter head = Head();
    head.U32(1).Fourcc("mdat").U64(kFiveGiB);
    TempFile file(head);  // the 5 GiB are not there
    EXPECT_FALSE(AnswersOfPath(file.path()).opened);
}

}  // namespace
}  // namespace TARN
