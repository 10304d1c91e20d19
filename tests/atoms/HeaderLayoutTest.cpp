// The three headers whose version chooses 32- or 64-bit times and durations (mvhd, tkhd, mdhd):
// version 1 takes the 64-bit layout and any other version the 32-bit one, a payload too short
// for the layout is refused with the header's code, and bytes after the fields are skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atoms/StandardAtoms.h"
#include "authoring/StandardAtomWriter.h"
#include "tests/support/AtomParsing.h"
#include "tests/support/CaseNames.h"

namespace TARN {
namespace {

using test::ByCaseName;
using test::ParseAt;
using test::ParseOutcome;

// Each check writes the header of `version` from a plan, makes its payload `payloadSize` bytes,
// parses it, and on success checks that every field holds what the plan wrote.
void CheckMvhd(uint8_t version, uint32_t payloadSize, int result) {
    MovieSpec plan;
    plan.version = version;
    plan.timescale = 90000;
    plan.creationTime = version == 1 ? 0x123456789ull : 0x89ABCDEFull;
    plan.duration = version == 1 ? 0x200000000ull : 777;
    plan.nextTrackId = 42;
    TarnWriter atom;
    WriteMvhd(atom, plan);
    const TarnWriter w = WithPayloadSize(atom, payloadSize);
    MvhdAtom mvhd;
    const ParseOutcome outcome = ParseAt(mvhd, w, kAtomHeaderSize);
    ASSERT_EQ(outcome.result, result);
    if (result != kResultOk) return;
    EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
    EXPECT_EQ(mvhd.version, version);
    EXPECT_EQ(mvhd.timescale, 90000u);
    EXPECT_EQ(mvhd.creationTime, plan.creationTime);
    EXPECT_EQ(mvhd.duration, plan.duration);
    EXPECT_EQ(mvhd.rate, 0x00010000u);
    EXPECT_EQ(mvhd.volume, 0x0100u);
    EXPECT_EQ(mvhd.matrix[1], 0x01);  // 0x00010000 in big-endian bytes
    EXPECT_EQ(mvhd.nextTrackId, 42u);
    const bool version1 = version == 1;
    EXPECT_EQ(mvhd.creationTime32, version1 ? 0u : plan.creationTime);
    EXPECT_EQ(mvhd.duration32, version1 ? 0u : plan.duration);
}

TrackSpec LayoutTrack(uint8_t version) {
    TrackSpec plan = VideoTrack(0x01020304, "fra");
    plan.version = version;
    plan.duration = version == 1 ? 0x300000000ull : 4000;
    plan.mediaTimescale = 25;
    plan.mediaDuration = version == 1 ? 0x400000000ull : 100;
    return plan;
}

void CheckTkhd(uint8_t version, uint32_t payloadSize, int result) {
    const TrackSpec plan = LayoutTrack(version);
    TarnWriter atom;
    WriteTkhd(atom, plan);
    const TarnWriter w = WithPayloadSize(atom, payloadSize);
    TkhdAtom tkhd;
    const ParseOutcome outcome = ParseAt(tkhd, w, kAtomHeaderSize);
    ASSERT_EQ(outcome.result, result);
    if (result != kResultOk) return;
    EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
    EXPECT_EQ(tkhd.version, version);
    EXPECT_EQ(tkhd.flags, 3u);
    EXPECT_EQ(tkhd.trackId, 0x01020304u);
    EXPECT_EQ(tkhd.duration, plan.duration);
    EXPECT_EQ(tkhd.duration32, version == 1 ? 0u : plan.duration);
    EXPECT_EQ(tkhd.matrix[33], 0u);
    EXPECT_EQ(tkhd.matrix[32], 0x40u);  // the last matrix value, 0x40000000
    EXPECT_EQ(tkhd.width, 64u << 16);
    EXPECT_EQ(tkhd.height, 48u << 16);
}

void CheckMdhd(uint8_t version, uint32_t payloadSize, int result) {
    const TrackSpec plan = LayoutTrack(version);
    TarnWriter atom;
    WriteMdhd(atom, plan);
    const TarnWriter w = WithPayloadSize(atom, payloadSize);
    MdhdAtom mdhd;
    const ParseOutcome outcome = ParseAt(mdhd, w, kAtomHeaderSize);
    ASSERT_EQ(outcome.result, result);
    if (result != kResultOk) return;
    EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
    EXPECT_EQ(mdhd.version, version);
    EXPECT_EQ(mdhd.timescale, 25u);
    EXPECT_EQ(mdhd.duration, plan.mediaDuration);
    EXPECT_EQ(mdhd.duration32, version == 1 ? 0u : plan.mediaDuration);
    EXPECT_STREQ(mdhd.language.Code(), "fra");
}

struct Header {
    const char* type;
    uint32_t version0Size;  // the payload the fields of each layout fill
    uint32_t version1Size;
    int tooShort;  // the code of a payload too short for its layout
    void (*check)(uint8_t version, uint32_t payloadSize, int result);
};

const Header kHeaders[] = {
    {"mvhd", 100, 112, kResultMvhd, CheckMvhd},
    {"tkhd", 84, 96, kResultTkhd, CheckTkhd},
    {"mdhd", 24, 36, kResultMdhd, CheckMdhd},
};

struct LayoutCase {
    std::string name;
    const Header* header;
    uint8_t version;
    uint32_t payloadSize;
    int result;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// The same cases for every header: each layout whole and one byte short, a version the format
// does not define, and bytes after the fields.
std::vector<LayoutCase> LayoutCases() {
    std::vector<LayoutCase> cases;
    for (const Header& h : kHeaders) {
        auto add = [&](const std::string& what, uint8_t version, uint32_t size, int result) {
            cases.push_back({std::string(h.type) + "_" + what, &h, version, size, result});
        };
        const std::string v0 = std::to_string(h.version0Size);
        const std::string v1 = std::to_string(h.version1Size);
        add("Version0Of" + v0 + "Bytes", 0, h.version0Size, kResultOk);
        add("Version0OneByteShort", 0, h.version0Size - 1, h.tooShort);
        add("Version1Of" + v1 + "Bytes", 1, h.version1Size, kResultOk);
        add("Version1OneByteShort", 1, h.version1Size - 1, h.tooShort);
        add("Version2ReadsTheVersion0Layout", 2, h.version0Size, kResultOk);
        add("Version0WithBytesAfterItsFields", 0, h.version0Size + 8, kResultOk);
    }
    return cases;
}

class HeaderLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(HeaderLayout, PayloadSizeAndVersionSelectTheLayout) {
    const LayoutCase& c = GetParam();
    c.header->check(c.version, c.payloadSize, c.result);
}

INSTANTIATE_TEST_SUITE_P(VersionedHeaders, HeaderLayout, ::testing::ValuesIn(LayoutCases()),
                         ByCaseName());

}  // namespace
}  // namespace TARN
