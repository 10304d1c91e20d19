/*
 * Writes small files with known bytes and reads them back through TarnFile, either by path or as a
 * window of an open descriptor. In a window, positions and sizes count from the window's start.
 * The reads then run in file order, each starting where the last one stopped, so a refused read
 * must leave the position where the next check expects it. Atom headers and skips are tried at
 * their limits, down to a size field of 0 and up to a 32-bit skip far past the end.
 */
#include "base/TarnFile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "tests/support/TestSupport.h"

namespace TARN {
namespace {

// Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a read from a
// slightly wrong offset shows.
std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

TEST(TarnFileWindow, OffsetAndLengthBoundTheDataSource) {
    test::TempFile file(Counting(9000));
    TarnFile reader(file.fd(), 1000, 5000);
    ASSERT_TRUE(reader.IsOpened());
    EXPECT_EQ(reader.Tell(), 0);
    EXPECT_EQ(lseek64(file.fd(), 0, SEEK_CUR), 1000);  // the duplicate shares the offset
    EXPECT_EQ(reader.GetFileSize(), 5000);
    // The end is the window's, 5000, so 8 bytes back is 4992. Counted from the file's end it would
    // be 7992.
    ASSERT_TRUE(reader.SeekFromEnd(-8));
    EXPECT_EQ(reader.Tell(), 4992);

    uint8_t byte = 0;
    ASSERT_TRUE(reader.SeekFromTop(10));
    ASSERT_TRUE(reader.ReadBuffer(&byte, 1));
    // Offset 10 of the window is byte 1010 of the file: 1010 * 7 + 3 = 7073, which is 161 in eight
    // bits. Byte 10 of the file is 73, so a forgotten window start fails here.
    EXPECT_EQ(byte, Counting(9000)[1010]);
}

TEST(TarnFileWindow, NegativeLengthRunsToTheEndAndKeepsThePosition) {
    test::TempFile file(Counting(9000));
    TarnFile reader(file.fd(), 1000, -1);
    ASSERT_TRUE(reader.SeekFromTop(123));
    EXPECT_EQ(reader.GetFileSize(), 8000);
    EXPECT_EQ(reader.Tell(), 123);
}

TEST(TarnFileWindow, ZeroLengthIsAnEmptyDataSource) {
    test::TempFile file(Counting(100));
    TarnFile reader(file.fd(), 10, 0);
    EXPECT_EQ(reader.GetFileSize(), 0);
}

TEST(TarnFileWindow, CallersDescriptorStaysOpen) {
    test::TempFile file(Counting(100));
    const int fd = file.fd();
    { TarnFile reader(fd, 0, -1); }
    // F_GETFD gives -1 for a closed descriptor, so this shows that the reader's end closed only
    // its own duplicate.
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
}

TEST(TarnFileWindow, InvalidDescriptorLeavesTheReaderClosed) {
    TarnFile reader(-1, 0, -1);
    EXPECT_FALSE(reader.IsOpened());
    EXPECT_EQ(reader.GetFileSize(), 0);
    uint32_t value = 0;
    EXPECT_FALSE(reader.ReadValue(&value, 4));
}

TEST(TarnFilePath, OpenMissingPathFails) {
    TarnFile reader;
    EXPECT_FALSE(reader.Open("/nonexistent/tarn/file"));
    EXPECT_FALSE(reader.IsOpened());
}

TEST(TarnFilePath, SizeOfAPathIsTheFileSize) {
    test::TempFile file(Counting(777));
    TarnFile reader;
    ASSERT_TRUE(reader.Open(file.c_str()));
    ASSERT_TRUE(reader.Seek(5));
    EXPECT_EQ(reader.GetFileSize(), 777);
    EXPECT_EQ(reader.Tell(), 5);
}

TEST(TarnFileReadValue, ReversesBigEndianBytes) {
    test::TempFile file({0x00, 0x00, 0x01, 0x02, 0x01, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    TarnFile reader;
    ASSERT_TRUE(reader.Open(file.c_str()));

    uint32_t four = 0xFFFFFFFF;
    ASSERT_TRUE(reader.ReadValue(&four, 4));
    EXPECT_EQ(four, 258u);

    uint32_t two = 0xAAAA0000;  // the high bytes are not touched
    ASSERT_TRUE(reader.ReadValue(&two, 2));
    EXPECT_EQ(two, 0xAAAA0102u);

    uint32_t none = 0x12345678;
    ASSERT_TRUE(reader.ReadValue(&none, 0));
    EXPECT_EQ(none, 0x12345678u);
    EXPECT_EQ(reader.Tell(), 6);

    uint64_t nine = 0;
    // Exactly nine bytes are left at this point, so the refusal comes from the width, not from the
    // end of the file.
    EXPECT_FALSE(reader.ReadValue(&nine, 9));
    EXPECT_EQ(reader.Tell(), 6);  // nothing read

    uint64_t eight = 0;
    ASSERT_TRUE(reader.ReadValue(&eight, 8));
    EXPECT_EQ(eight, 0x0102030405060708ull);

    uint32_t past = 0x55;
    EXPECT_FALSE(reader.ReadValue(&past, 4));  // one byte left
    EXPECT_EQ(past, 0x55u);
}

TEST(TarnFileReadString, TerminatesOnlyAFullRead) {
    test::TempFile file({'a', 'b', 'c'});
    TarnFile reader;
    ASSERT_TRUE(reader.Open(file.c_str()));
    char text[4] = {'x', 'x', 'x', 'x'};
    ASSERT_TRUE(reader.ReadString(text, 2));
    EXPECT_STREQ(text, "ab");
    char tail[4] = {'x', 'x', 'x', 'x'};
    EXPECT_FALSE(reader.ReadString(tail, 2));
    EXPECT_EQ(tail[1], 'x');  // no terminator written
}

// `reported` is the payload size when the header is accepted, the field less its 8 header bytes
// (24 gives 16), and the raw field when it is refused (7 gives 7).
struct HeaderCase {
    uint32_t sizeField;
    bool accepted;
    uint32_t reported;
};

class TarnFileAtomHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(TarnFileAtomHeader, RejectsSizesBelowEight) {
    const HeaderCase c = GetParam();
    TarnWriter w;
    w.U32(c.sizeField).Fourcc("free").Zeros(16);
    test::TempFile file(w);
    TarnFile reader;
    ASSERT_TRUE(reader.Open(file.c_str()));
    uint32_t size = 0;
    char name[5] = {};
    EXPECT_EQ(reader.GetAtomSizeAndName(&size, name), c.accepted ? 1 : 0);
    EXPECT_EQ(size, c.reported);
    if (c.accepted) {
        EXPECT_STREQ(name, "free");
        EXPECT_EQ(reader.Tell(), 8);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TarnFileAtomHeader,
                         ::testing::Values(HeaderCase{0, false, 0}, HeaderCase{1, false, 1},
                                           HeaderCase{7, false, 7}, HeaderCase{8, true, 0},
                                           HeaderCase{24, true, 16}));

TEST(TarnFileSkip, SkipsPastTheEndAndTheNextReadFails) {
    test::TempFile file(Counting(16));
    TarnFile reader;
    ASSERT_TRUE(reader.Open(file.c_str()));
    // Seeking past the end succeeds on a 16-byte file, so a skip proves nothing about the bytes
    // being there. The read after it has to find out.
    ASSERT_TRUE(reader.SkipAtom(0xFFFFFFFFu));
    EXPECT_EQ(reader.Tell(), 0xFFFFFFFFll);
    uint8_t byte;
    EXPECT_FALSE(reader.ReadBuffer(&byte, 1));
}

}  // namespace
}  // namespace TARN
