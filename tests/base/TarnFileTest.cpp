/*
 * Checks TarnFile against temporary files whose bytes can be computed from their offsets, so each
 * read can be verified for both its value and the position it leaves. The readers are opened by
 * path or as a window on a descriptor, and they are driven through seeks, refills of the
 * read-ahead block, short reads and refused reads. Two things outlive a single call and get tests
 * of their own: the file offset a reader shares with the caller's descriptor, and the spare block
 * a thread keeps between readers. Tests that count or fail allocations run in a fresh thread, so
 * that no earlier block is there to reuse.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "base/TarnFile.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TestSupport.h"

namespace TARN {
namespace {

using test::ByPrintedCase;

// Neighbouring bytes always differ, and because 7 is odd the pattern runs through all 256 values
// before it repeats. A read that is off by a few bytes therefore gives a wrong value.
std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// The window covers file bytes 1000 to 5999. Positions given to and returned by the reader count
// from the window's start, so 8 before the end is 5000 - 8 = 4992.
TEST(TarnFileWindow, OffsetAndLengthBoundTheDataSource) {
    test::TempFile file(Counting(9000));
    TarnFile reader(file.fd(), 1000, 5000);
    ASSERT_TRUE(reader.IsOpened());
    EXPECT_EQ(reader.Tell(), 0);
    EXPECT_EQ(lseek64(file.fd(), 0, SEEK_CUR), 1000);  // the duplicate shares the offset
    EXPECT_EQ(reader.GetFileSize(), 5000);
    ASSERT_TRUE(reader.SeekFromEnd(-8));
    EXPECT_EQ(reader.Tell(), 4992);

    uint8_t byte = 0;
    ASSERT_TRUE(reader.SeekFromTop(10));
    ASSERT_TRUE(reader.ReadBuffer(&byte, 1));
    // Window position 10 is file byte 1010, whose value is 1010 * 7 + 3 = 7073, or 161 in one
    // byte.
    EXPECT_EQ(byte, Counting(9000)[1010]);
}

// The open-ended window is 9000 - 1000 = 8000 bytes long. Finding that out must not disturb a
// position already set.
TEST(TarnFileWindow, NegativeLengthRunsToTheEndAndKeepsThePosition) {
    test::TempFile file(Counting(9000));
    TarnFile reader(file.fd(), 1000, -1);
    ASSERT_TRUE(reader.SeekFromTop(123));
    EXPECT_EQ(reader.GetFileSize(), 8000);
    EXPECT_EQ(reader.Tell(), 123);
}

// Only a negative length means up to the end of the file; zero is a real limit.
TEST(TarnFileWindow, ZeroLengthIsAnEmptyDataSource) {
    test::TempFile file(Counting(100));
    TarnFile reader(file.fd(), 10, 0);
    EXPECT_EQ(reader.GetFileSize(), 0);
}

TEST(TarnFileWindow, CallersDescriptorStaysOpen) {
    test::TempFile file(Counting(100));
    const int fd = file.fd();
    { TarnFile reader(fd, 0, -1); }
    // fcntl answers -1 for a closed descriptor, so this shows that destroying the reader closed
    // only its own duplicate.
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
}

// A failed duplication is not reported by the constructor. Callers learn of it from IsOpened, and
// the size reads as 0 rather than as an error.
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

    // Starting from all ones shows that the two leading zero bytes are stored as well: 00 00 01 02
    // gives 256 + 2 = 258.
    uint32_t four = 0xFFFFFFFF;
    ASSERT_TRUE(reader.ReadValue(&four, 4));
    EXPECT_EQ(four, 258u);

    uint32_t two = 0xAAAA0000;  // the high bytes are not touched
    ASSERT_TRUE(reader.ReadValue(&two, 2));
    EXPECT_EQ(two, 0xAAAA0102u);

    // Reading zero bytes on an open reader succeeds and changes neither the value nor the
    // position.
    uint32_t none = 0x12345678;
    ASSERT_TRUE(reader.ReadValue(&none, 0));
    EXPECT_EQ(none, 0x12345678u);
    EXPECT_EQ(reader.Tell(), 6);

    // Nine bytes are more than the widest value, so the call is refused up front, although the
    // file still has exactly nine left.
    uint64_t nine = 0;
    EXPECT_FALSE(reader.ReadValue(&nine, 9));
    EXPECT_EQ(reader.Tell(), 6);  // nothing read

    uint64_t eight = 0;
    ASSERT_TRUE(reader.ReadValue(&eight, 8));
    EXPECT_EQ(eight, 0x0102030405060708ull);

    // The destination is written only after a complete read, so a caller's default survives a
    // failure.
    uint32_t past = 0x55;
    EXPECT_FALSE(reader.ReadValue(&past, 4));  // one byte left
    EXPECT_EQ(past, 0x55u);
}

// The buffer needs one byte more than the requested length for the terminator. The second call
// finds only the letter c, fails, and leaves the text unterminated, so its result must be checked
// before the buffer is used as a string.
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

struct HeaderCase {
    uint32_t sizeField;
    bool accepted;
    // The size expected after the call: the payload size without the header when accepted, the raw
    // field when refused.
    uint32_t reported;
};

// Gives output such as size24, letters and digits only, as a test name requires.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << "size" << c.sizeField; }

class TarnFileAtomHeader : public ::testing::TestWithParam<HeaderCase> {};

// An accepted size of 24 is reported as 24 - 8 = 16. Sizes 0 and 8 both report 0, so only the
// return value tells a refused header from an empty atom.
TEST_P(TarnFileAtomHeader, RejectsSizesBelowEight) {
    const HeaderCase c = GetParam();
    TarnWriter w;
    w.U32(c.sizeField).Fourcc("free").Zeros(16);
    test::TempFile file(w);
    TarnFile reader;
    ASSERT_TRUE(reader.Open(file.c_str()));
    uint32_t size = 0;
    // Four characters of the name and the terminator.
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
                                           HeaderCase{24, true, 16}),
                         ByPrintedCase());

TEST(TarnFileSkip, SkipsPastTheEndAndTheNextReadFails) {
    test::TempFile file(Counting(16));
    TarnFile reader;
    ASSERT_TRUE(reader.Open(file.c_str()));
    // The size is taken as unsigned; read as a signed 32-bit number it would be a step back by
    // one. Skipping does not compare the target with the file size, so the end is noticed only by
    // the next read.
    ASSERT_TRUE(reader.SkipAtom(0xFFFFFFFFu));
    EXPECT_EQ(reader.Tell(), 0xFFFFFFFFll);
    uint8_t byte;
    EXPECT_FALSE(reader.ReadBuffer(&byte, 1));
}

// Each two-byte word holds its own index, big-endian, so a value read tells where it was read.
std::vector<uint8_t> Numbered(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t word = i / 2;
        // Even offsets take the high byte and odd ones the low byte: word 258, at offset 516, is
        // stored as 1, 2. Higher bits are dropped, so the numbers start again from 0 after 65536
        // words, at byte 131072.
        bytes[i] = static_cast<uint8_t>(i % 2 == 0 ? word >> 8 : word & 0xFF);
    }
    return bytes;
}

// The range is not checked: from + count must stay within the vector.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(from);
    return std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(count));
}

TEST(TarnFileReadAhead, FieldByFieldReadsAcrossRefillsKeepValuesAndPositions) {
    test::TempFile file(Numbered(20000));
    TarnFile reader;
    ASSERT_TRUE(reader.Open(file.c_str()));
    for (uint32_t word = 0; word < 10000; ++word) {
        uint16_t value = 0;
        ASSERT_TRUE(reader.ReadValue(&value, 2)) << "word " << word;
        ASSERT_EQ(value, word);
        ASSERT_EQ(reader.Tell(), 2 * (word + 1));
    }
    uint8_t byte = 0;
    EXPECT_FALSE(reader.ReadBuffer(&byte, 1));
}

// Reads every other 16-bit word of the Numbered file through `reader`, with a few skips, and
// checks each value and position.
void ExpectNumberedWords(TarnFile& reader, uint32_t words) {
    // The reader must stand at the top of the file. After word 0 the skip leaves it at 4, after
    // word 2 at 8. A failed ASSERT returns from this helper only, and the caller carries on.
    for (uint32_t word = 0; word < words; word += 2) {
        uint16_t value = 0;
        ASSERT_TRUE(reader.ReadValue(&value, 2)) << "word " << word;
        ASSERT_EQ(value, word);
        ASSERT_TRUE(reader.Seek(2));
        ASSERT_EQ(reader.Tell(), 2 * (word + 2));
    }
}

TEST(TarnFileReadAhead, AReaderWithoutItsReadAheadBlockReadsUnbuffered) {
    test::TempFile file(Numbered(20000));
    // A thread of its own, which holds no read-ahead block yet: the reader's first refill is
    // the first allocation, and it fails.
    std::thread([&] {
        TarnFile reader;
        ASSERT_TRUE(reader.Open(file.c_str()));
        // Made after Open, so the first allocation it sees belongs to the reads below. The reader
        // must then give the same values and positions without a block.
        test::AllocationFailure failure(1);
        ExpectNumberedWords(reader, 10000);
        // Without this check the test would also pass if the reader had never tried to allocate.
        EXPECT_TRUE(failure.failed());
    }).join();
}

TEST(TarnFileReadAhead, AThreadsNextReaderTakesTheBlockOfItsLastOne) {
    test::TempFile file(Numbered(20000));
    std::thread([&] {
        {
            // The inner scope ends this reader before the second one starts, which hands its block
            // back to the thread.
            TarnFile first;
            ASSERT_TRUE(first.Open(file.c_str()));
            ExpectNumberedWords(first, 100);
        }
        TarnFile second;
        ASSERT_TRUE(second.Open(file.c_str()));
        // Used here for its count alone. Zero means that the second reader made no allocation of
        // the nothrow kind, through all its refills.
        test::AllocationFailure counting(0);
        ExpectNumberedWords(second, 10000);
        EXPECT_EQ(counting.nothrowCount(), 0u);
    }).join();
}

// A reader in a host's own thread-local object, made before the thread's first read, is
// destroyed after the thread has let go of its spare block: its block is freed all the same.
TEST(TarnFileReadAhead, AReaderThatOutlivesItsThreadsSpareBlockFreesItsOwn) {
    test::TempFile file(Numbered(20000));
    const std::string path = file.c_str();
    // Counted after the file and the path exist, so that only what the thread leaves behind can
    // change the number.
    const long liveBefore = test::LiveBlocks();
    std::thread([&] {
        // Thread-local objects are destroyed in the reverse order of their construction, so being
        // made first makes this reader the last to go.
        thread_local TarnFile reader;
        ASSERT_TRUE(reader.Open(path.c_str()));
        ExpectNumberedWords(reader, 100);
    }).join();
    // join returns only once the thread's local objects have been destroyed, so the reader's block
    // must be gone by now.
    EXPECT_EQ(test::LiveBlocks(), liveBefore);
}

TEST(TarnFileReadAhead, ReadsStraddlingTheBufferedBytesAndLargerThanTheBuffer) {
    const std::vector<uint8_t> bytes = Numbered(30000);
    test::TempFile file(bytes);
    TarnFile reader;
    ASSERT_TRUE(reader.Open(file.c_str()));
    uint8_t first = 0;
    ASSERT_TRUE(reader.ReadBuffer(&first, 1));
    // The one-byte read has filled the block. This request is larger than the whole block, so it
    // needs the bytes already buffered and then more from the file, joined without a gap or a
    // repeat.
    std::vector<uint8_t> straddling(TarnFile::kBufferCapacity + 100);
    ASSERT_TRUE(reader.ReadBuffer(straddling.data(), static_cast<int64_t>(straddling.size())));
    EXPECT_EQ(straddling, Slice(bytes, 1, straddling.size()));
    std::vector<uint8_t> large(3 * TarnFile::kBufferCapacity + 5);
    ASSERT_TRUE(reader.ReadBuffer(large.data(), static_cast<int64_t>(large.size())));
    EXPECT_EQ(large, Slice(bytes, 1 + straddling.size(), large.size()));
    EXPECT_EQ(reader.Tell(), static_cast<int64_t>(1 + straddling.size() + large.size()));
    uint16_t next = 0;  // after an odd count the value straddles two words
    ASSERT_TRUE(reader.ReadValue(&next, 2));
    const size_t at = 1 + straddling.size() + large.size();
    EXPECT_EQ(next, (bytes[at] << 8) | bytes[at + 1]);
}

// A span longer than the largest refill, read field by field and in blocks that straddle
// refills, then the bytes after it, before it and back inside it.
TEST(TarnFileReadAhead, ASpanReadThroughKeepsValuesAndPositions) {
    const std::vector<uint8_t> bytes = Numbered(400000);
    test::TempFile file(bytes);
    TarnFile reader;
    ASSERT_TRUE(reader.Open(file.c_str()));
    ASSERT_TRUE(reader.SeekFromTop(1000));
    const uint32_t span = 3 * TarnFile::kSpanCapacity + 1000;
    // The span starts at the current position, 1000. It affects how the reader refills, not what
    // may be read: the loop goes 5000 bytes further.
    reader.ReadThrough(span);
    const uint32_t end = 1000 + span + 5000;  // on past the span's end
    for (uint32_t at = 1000; at < end; at += 2) {
        if (at % 50000 == 1000) {  // now and then a block that straddles the buffered bytes
            std::vector<uint8_t> block(TarnFile::kBufferCapacity + 10);
            ASSERT_TRUE(reader.ReadBuffer(block.data(), static_cast<int64_t>(block.size()))) << at;
            ASSERT_EQ(block, Slice(bytes, at, block.size())) << at;
            // The loop adds 2 itself after continue, so in total this advances by exactly the size
            // of the block.
            at += static_cast<uint32_t>(block.size()) - 2;
            continue;
        }
        uint16_t value = 0;
        ASSERT_TRUE(reader.ReadValue(&value, 2)) << at;
        // The file has more than 65536 words, so the expected index is cut to 16 bits just as the
        // stored one is.
        ASSERT_EQ(value, static_cast<uint16_t>(at / 2)) << at;
        ASSERT_EQ(reader.Tell(), at + 2);
    }
    uint16_t value = 0;
    // Byte 10 is the start of word 5.
    ASSERT_TRUE(reader.SeekFromTop(10));  // before the span
    ASSERT_TRUE(reader.ReadValue(&value, 2));
    EXPECT_EQ(value, 5);
    ASSERT_TRUE(reader.SeekFromTop(100000));  // back inside it: a block larger than a refill
    std::vector<uint8_t> large(TarnFile::kSpanCapacity + 3);
    ASSERT_TRUE(reader.ReadBuffer(large.data(), static_cast<int64_t>(large.size())));
    EXPECT_EQ(large, Slice(bytes, 100000, large.size()));
    ASSERT_TRUE(reader.ReadValue(&value, 2));  // odd count: the value straddles two words
    const size_t at = 100000 + large.size();
    EXPECT_EQ(value, (bytes[at] << 8) | bytes[at + 1]);
}

TEST(TarnFileReadAhead, ShortReadAtTheEndOfTheFileConsumesWhatCame) {
    const std::vector<uint8_t> bytes = Numbered(600);
    test::TempFile file(bytes);
    TarnFile reader;
    ASSERT_TRUE(reader.Open(file.c_str()));
    uint32_t head = 0;
    ASSERT_TRUE(reader.ReadValue(&head, 4));  // buffers the start of the file
    // From 4 this goes to 508, which leaves 600 - 508 = 92 bytes for a request of 100.
    ASSERT_TRUE(reader.Seek(504));
    std::vector<uint8_t> tail(100, 0xEE);
    // A short read is a failure for ReadBuffer, yet the 92 bytes are delivered and the position
    // moves by them. A caller that wants to retry has to seek back.
    EXPECT_FALSE(reader.ReadBuffer(tail.data(), static_cast<int64_t>(tail.size())));
    EXPECT_EQ(Slice(tail, 0, 92), Slice(bytes, 508, 92));
    EXPECT_EQ(reader.Tell(), 600);
    EXPECT_EQ(reader.Read(tail.data(), 16), 0);

    ASSERT_TRUE(reader.SeekFromTop(590));
    std::vector<uint8_t> last(16);
    // Read, in contrast, returns the number of bytes that came: 10 here, and 0 once the position
    // is at the end.
    EXPECT_EQ(reader.Read(last.data(), 16), 10);
    EXPECT_EQ(Slice(last, 0, 10), Slice(bytes, 590, 10));
    EXPECT_EQ(reader.Tell(), 600);
}

// The length of a window limits SeekFromEnd and GetFileSize, but not reads. From 96, eight bytes
// reach 104, four beyond the window, so code that must stay inside has to compare positions
// itself.
TEST(TarnFileReadAhead, ReadsRunPastTheEndOfALimitedWindow) {
    const std::vector<uint8_t> bytes = Numbered(9000);
    test::TempFile file(bytes);
    TarnFile reader(file.fd(), 1000, 100);
    ASSERT_TRUE(reader.SeekFromEnd(-4));
    EXPECT_EQ(reader.Tell(), 96);
    std::vector<uint8_t> across(8);
    ASSERT_TRUE(reader.ReadBuffer(across.data(), static_cast<int64_t>(across.size())));
    EXPECT_EQ(across, Slice(bytes, 1096, 8));
    EXPECT_EQ(reader.Tell(), 104);
    EXPECT_EQ(reader.GetFileSize(), 100);
}

// The window is 1500 - 1000 = 500 bytes long, and only three are left at 497. The four-byte value
// is not stored, but those three bytes are consumed, unlike with a width that is refused before
// reading.
TEST(TarnFileReadAhead, ShortReadAtTheEndOfAnOpenEndedWindow) {
    const std::vector<uint8_t> bytes = Numbered(1500);
    test::TempFile file(bytes);
    TarnFile reader(file.fd(), 1000, -1);
    ASSERT_TRUE(reader.SeekFromEnd(-3));
    EXPECT_EQ(reader.Tell(), 497);
    uint32_t value = 0x55;
    EXPECT_FALSE(reader.ReadValue(&value, 4));
    EXPECT_EQ(value, 0x55u);
    EXPECT_EQ(reader.Tell(), 500);
}

// Each seek is followed by a read, because a position that looks right could still be served from
// the wrong buffered bytes. The value is half the position: 5002 holds word 2501.
TEST(TarnFileReadAhead, SeeksAfterBufferedReads) {
    const std::vector<uint8_t> bytes = Numbered(20000);
    test::TempFile file(bytes);
    TarnFile reader;
    ASSERT_TRUE(reader.Open(file.c_str()));
    uint16_t value = 0;
    ASSERT_TRUE(reader.ReadValue(&value, 2));
    ASSERT_TRUE(reader.Seek(-2));  // back inside the buffered bytes
    EXPECT_EQ(reader.Tell(), 0);
    ASSERT_TRUE(reader.ReadValue(&value, 2));
    EXPECT_EQ(value, 0);

    ASSERT_TRUE(reader.Seek(5000));  // past the buffered bytes
    EXPECT_EQ(reader.Tell(), 5002);
    ASSERT_TRUE(reader.ReadValue(&value, 2));
    EXPECT_EQ(value, 2501);

    ASSERT_TRUE(reader.SeekFromTop(2));  // behind the buffered bytes
    ASSERT_TRUE(reader.ReadValue(&value, 2));
    EXPECT_EQ(value, 1);

    ASSERT_TRUE(reader.SeekFromEnd(-2));
    ASSERT_TRUE(reader.ReadValue(&value, 2));
    EXPECT_EQ(value, 9999);

    ASSERT_TRUE(reader.SeekFromTop(100));
    EXPECT_FALSE(reader.Seek(-101));  // before the start: refused, the position kept
    EXPECT_EQ(reader.Tell(), 100);
    // Adding this to 100 does not fit in 64 bits, so the seek is refused like one before the
    // start.
    EXPECT_FALSE(reader.Seek(std::numeric_limits<int64_t>::max()));
    EXPECT_EQ(reader.Tell(), 100);
    // Word 50 at byte 100 shows that the refused seeks left the real reading position alone, not
    // just the one Tell reports.
    ASSERT_TRUE(reader.ReadValue(&value, 2));
    EXPECT_EQ(value, 50);
}

// No byte is available at 1002, so the failed read has nothing to consume and the position stays.
// The reader remains usable: 62 is the last word, number 31.
TEST(TarnFileReadAhead, ReadBeyondTheEndAfterASkipLeavesThePosition) {
    test::TempFile file(Numbered(64));
    TarnFile reader;
    ASSERT_TRUE(reader.Open(file.c_str()));
    uint16_t value = 0;
    ASSERT_TRUE(reader.ReadValue(&value, 2));
    ASSERT_TRUE(reader.Seek(1000));
    EXPECT_FALSE(reader.ReadValue(&value, 2));
    EXPECT_EQ(reader.Tell(), 1002);
    ASSERT_TRUE(reader.SeekFromTop(62));
    ASSERT_TRUE(reader.ReadValue(&value, 2));
    EXPECT_EQ(value, 31);
}

TEST(TarnFileReadAhead, OpeningAnotherPathDropsTheBufferedBytes) {
    test::TempFile first(Numbered(2000));
    std::vector<uint8_t> other = Numbered(2000);
    // Every byte now differs from the one at the same offset in the first file, so leftover
    // buffered bytes cannot pass for the right ones. At 100 the first file holds 0x0032 and this
    // one 0xFFCD.
    for (uint8_t& byte : other) byte ^= 0xFF;
    test::TempFile second(other);
    TarnFile reader;
    ASSERT_TRUE(reader.Open(first.c_str()));
    ASSERT_TRUE(reader.Seek(100));
    uint16_t value = 0;
    ASSERT_TRUE(reader.ReadValue(&value, 2));
    ASSERT_TRUE(reader.Open(second.c_str()));
    EXPECT_EQ(reader.Tell(), 0);
    ASSERT_TRUE(reader.Seek(100));
    ASSERT_TRUE(reader.ReadValue(&value, 2));
    EXPECT_EQ(value, (other[100] << 8) | other[101]);
    EXPECT_EQ(reader.GetFileSize(), 2000);
}

// SeekFromTop and SeekFromEnd move the offset shared with the caller's descriptor, to 1000 + 40
// and 1000 + 4992. Reads and relative seeks change only the reader's own position: 40 + 4 + 300 =
// 344, while the shared offset stays at 1040.
TEST(TarnFileSharedDescriptor, AbsolutePositioningMovesTheSharedOffsetAndReadsDoNot) {
    const std::vector<uint8_t> bytes = Numbered(9000);
    test::TempFile file(bytes);
    TarnFile reader(file.fd(), 1000, 5000);
    ASSERT_TRUE(reader.SeekFromTop(40));
    EXPECT_EQ(lseek64(file.fd(), 0, SEEK_CUR), 1040);
    uint32_t value = 0;
    ASSERT_TRUE(reader.ReadValue(&value, 4));
    ASSERT_TRUE(reader.Seek(300));
    EXPECT_EQ(reader.Tell(), 344);
    EXPECT_EQ(lseek64(file.fd(), 0, SEEK_CUR), 1040);
    ASSERT_TRUE(reader.SeekFromEnd(-8));
    EXPECT_EQ(lseek64(file.fd(), 0, SEEK_CUR), 5992);
}

// The reader relies on its own position, not on the shared offset. After the host's move, 2 + 4000
// = 4002 is still file byte 5002, which holds word 2501.
TEST(TarnFileSharedDescriptor, TheHostMovingItsDescriptorDoesNotMoveTheReader) {
    const std::vector<uint8_t> bytes = Numbered(9000);
    test::TempFile file(bytes);
    TarnFile reader(file.fd(), 1000, 5000);
    uint16_t value = 0;
    ASSERT_TRUE(reader.ReadValue(&value, 2));
    EXPECT_EQ(value, 500);
    ASSERT_EQ(lseek64(file.fd(), 7000, SEEK_SET), 7000);
    ASSERT_TRUE(reader.Seek(4000));  // beyond the buffered bytes: read from the file again
    ASSERT_TRUE(reader.ReadValue(&value, 2));
    EXPECT_EQ(value, 2501);
    EXPECT_EQ(reader.Tell(), 4004);
}

// The second window begins at byte 4000, hence at word 2000. The seeks are interleaved so that
// each reader works while the shared offset is where the other one put it.
TEST(TarnFileSharedDescriptor, TwoWindowsOnOneDescriptorReadTheirOwnBytes) {
    const std::vector<uint8_t> bytes = Numbered(8000);
    test::TempFile file(bytes);
    TarnFile low(file.fd(), 0, 4000);
    TarnFile high(file.fd(), 4000, 4000);
    for (uint32_t word = 0; word < 2000; word += 250) {
        uint16_t a = 0, b = 0;
        ASSERT_TRUE(low.SeekFromTop(2 * word));
        ASSERT_TRUE(high.SeekFromTop(2 * word));
        ASSERT_TRUE(low.ReadValue(&a, 2));
        ASSERT_TRUE(high.ReadValue(&b, 2));
        EXPECT_EQ(a, word);
        EXPECT_EQ(b, 2000 + word);
        ASSERT_TRUE(low.Seek(-2));
        ASSERT_TRUE(low.ReadValue(&a, 2));  // after the other reader moved the shared offset
        EXPECT_EQ(a, word);
    }
}

TEST(TarnFileUnseekable, APipeIsReadInOrderAndCannotBePositioned) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::vector<uint8_t> bytes = Numbered(64);
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), 64);
    // With the writing end closed, a read beyond the data meets the end of the stream instead of
    // waiting for more.
    close(ends[1]);
    {
        // The scope destroys the reader, and with it the duplicate, before the test closes its own
        // reading end.
        TarnFile reader(ends[0], 0, -1);
        ASSERT_TRUE(reader.IsOpened());
        reader.ReadThrough(64);  // no buffer, so no span either
        // A negative position marks a source that cannot seek. The reader still counts as opened,
        // and reads take bytes strictly in order.
        EXPECT_LT(reader.Tell(), 0);
        EXPECT_FALSE(reader.SeekFromTop(0));
        EXPECT_EQ(reader.GetFileSize(), 0);
        uint16_t value = 0;
        ASSERT_TRUE(reader.ReadValue(&value, 2));
        EXPECT_EQ(value, 0);
        ASSERT_TRUE(reader.ReadValue(&value, 2));
        EXPECT_EQ(value, 1);
        std::vector<uint8_t> rest(100);
        // Two values of two bytes were taken before, so 64 - 4 = 60 remain.
        EXPECT_EQ(reader.Read(rest.data(), 100), 60);  // exactly what the pipe held
    }
    close(ends[0]);
}

// A read the system refuses (here a descriptor open for writing only) answers -1, whether it
// goes through the read-ahead block or, being larger than a refill, straight to the caller.
TEST(TarnFileFailedRead, AnswersMinusOne) {
    test::TempFile file(Counting(100));
    const int writeOnly = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writeOnly, 0);
    {
        TarnFile reader(writeOnly, 0, -1);
        ASSERT_TRUE(reader.IsOpened());
        uint8_t byte = 0;
        // Minus one keeps a failed read apart from the end of the file, where Read answers 0.
        EXPECT_EQ(reader.Read(&byte, 1), -1);
        std::vector<uint8_t> large(TarnFile::kSpanCapacity + 1);
        EXPECT_EQ(reader.Read(large.data(), static_cast<int64_t>(large.size())), -1);
        // Neither failed read may move the position.
        EXPECT_EQ(reader.Tell(), 0);
        uint32_t value = 0;
        EXPECT_FALSE(reader.ReadValue(&value, 4));
    }
    close(writeOnly);
}

// A reader that was never opened refuses even a read of zero bytes, which an open one accepts, so
// that call also tells whether there is a file behind it.
TEST(TarnFileClosed, PositioningAndReadingFail) {
    TarnFile reader;
    EXPECT_FALSE(reader.Seek(1));
    EXPECT_FALSE(reader.SeekFromTop(0));
    EXPECT_FALSE(reader.SeekFromEnd(0));
    EXPECT_LT(reader.Tell(), 0);
    uint8_t byte = 0;
    EXPECT_EQ(reader.Read(&byte, 1), -1);
    uint32_t none = 7;
    EXPECT_FALSE(reader.ReadValue(&none, 0));
    EXPECT_EQ(none, 7u);
}

}  // namespace
}  // namespace TARN
