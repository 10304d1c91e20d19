// The profile atom PROF and its FPRF, APRF and VPRF children.
#include <gtest/gtest.h>

#include <cstring>

#include "atoms/TarnAtoms.h"
#include "authoring/TarnAtomWriter.h"
#include "tests/support/AtomParsing.h"

namespace TARN {
namespace {

using test::ParseAt;

// Builds PROF atoms in memory with TarnWriter, parses them through ParseAt starting just past the
// uuid header, and checks the result code, the end position and the parsed children. The entry
// count covers the FPRF too, and the FPRF has to come first; APRF and VPRF children follow in
// either order. Trailing bytes are stepped over, so a good parse ends at the end of the atom.
// Structural faults give kResultProf, while a child of the wrong size gives that child's own code.
TEST(ProfileAtom, ReadsEveryFieldAndSkipsTrailingBytes) {
    ProfContents contents;
    contents.version = 1;
    contents.flags = 0x020304;
    contents.fprfValue = 0xCAFE;
    contents.aprfs = {{1, 2, 3, 4, 5, 6, 7, 8}};
    VprfRecord vprf;
    vprf.id = 9;
    vprf.values = {11, 12, 13, 14, 15, 16, 17};
    vprf.visualSize = 0x028001E0;
    vprf.pixelAspectRatio = 0x00100009;
    contents.vprfs = {vprf};
    contents.trailing = {0xEE, 0xEE, 0xEE};
    TarnWriter w;
    WriteProf(w, contents);

    UuidProfAtom prof;
    const test::ParseOutcome outcome = ParseAt(prof, w, kUuidHeaderSize);
    ASSERT_EQ(outcome.result, kResultOk);
    EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
    EXPECT_EQ(prof.version, 1);
    EXPECT_EQ(prof.flags, 0x020304u);
    EXPECT_EQ(prof.entryCount, 3u);
    EXPECT_EQ(prof.fprf->value, 0xCAFEu);
    ASSERT_EQ(prof.aprfs->Count(), 1u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(prof.aprfs->Get(0)->values[i], i + 1);
    ASSERT_EQ(prof.vprfs->Count(), 1u);
    const UuidProfVprfAtom* parsed = prof.vprfs->Get(0);
    EXPECT_EQ(parsed->id, 9u);
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(parsed->values[i], 11 + i);
    EXPECT_EQ(parsed->visualSize, 0x028001E0u);
    EXPECT_EQ(parsed->pixelAspectRatio, 0x00100009u);
}

TEST(ProfileAtom, ChildrenAfterFprfComeInAnyOrderAndAReparseKeepsNothing) {
    TarnWriter w;
    BeginProf(w, 3);
    WriteFprf(w, 1);
    WriteVprf(w, VprfRecord{});
    WriteAprf(w, AprfValues{});
    w.End();
    UuidProfAtom prof;
    ASSERT_EQ(ParseAt(prof, w, kUuidHeaderSize).result, kResultOk);
    EXPECT_EQ(prof.aprfs->Count(), 1u);
    EXPECT_EQ(prof.vprfs->Count(), 1u);

    // The same UuidProfAtom is parsed again, so children left over from the first parse would show
    // up in the counts.
    TarnWriter fprfOnly;
    WriteProf(fprfOnly, ProfContents{});
    ASSERT_EQ(ParseAt(prof, fprfOnly, kUuidHeaderSize).result, kResultOk);
    EXPECT_EQ(prof.aprfs->Count(), 0u);
    EXPECT_EQ(prof.vprfs->Count(), 0u);
}

// With an entry count of 0 or 1 only the FPRF is a child; a VPRF after it is trailing bytes.
TEST(ProfileAtom, EntryCountsOfZeroAndOneParseOnlyTheFprf) {
    for (uint32_t count : {0u, 1u}) {
        TarnWriter w;
        BeginProf(w, count);
        WriteFprf(w, 5);
        WriteVprf(w, VprfRecord{});
        w.End();
        UuidProfAtom prof;
        const test::ParseOutcome outcome = ParseAt(prof, w, kUuidHeaderSize);
        ASSERT_EQ(outcome.result, kResultOk) << count;
        // The VPRF is not parsed, yet the parse still ends after it because the rest of the
        // payload is skipped.
        EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size())) << count;
        EXPECT_EQ(prof.fprf->value, 5u);
        EXPECT_EQ(prof.vprfs->Count(), 0u) << count;
    }
}

struct ProfFailure {
    const char* name;
    void (*write)(TarnWriter& w);
    int expected;
};

// The payload is all zeros, so the type and size in the header are what decide the outcome.
void ChildOfSize(TarnWriter& w, const char* type, size_t payload) {
    w.Begin(type).Zeros(payload).End();
}

// The rows fail in the container, before a child's own code can be returned. With a count of
// 0xFFFFFFFF the FPRF is valid, but no payload is left for the second child.
const ProfFailure kProfFailures[] = {
    {"payload of 8 bytes", [](TarnWriter& w) { BeginProf(w, 1).End(); }, kResultProf},
    {"payload of 9 bytes", [](TarnWriter& w) { BeginProf(w, 1).U8(0).End(); }, kResultProf},
    {"APRF before FPRF",
     [](TarnWriter& w) {
         BeginProf(w, 2);
         WriteAprf(w, AprfValues{});
         WriteFprf(w, 0).End();
     },
     kResultProf},
    {"later child neither APRF nor VPRF",
     [](TarnWriter& w) {
         BeginProf(w, 2);
         WriteFprf(w, 0);
         // A repeated FPRF is refused for its type, so the code is the profile's and not
         // kResultFprf.
         ChildOfSize(w, "FPRF", 12);
         w.End();
     },
     kResultProf},
    {"child larger than the payload left",
     [](TarnWriter& w) {
         BeginProf(w, 2);
         WriteFprf(w, 0);
         // The header claims 8 + 44 = 52 bytes but 48 are written, so the child reaches 4 bytes
         // past the payload. The container notices before the VPRF is parsed.
         w.Begin("VPRF").Zeros(40).EndClaiming(8 + 44);
         w.End();
     },
     kResultProf},
    {"entry count 0xFFFFFFFF", [](TarnWriter& w) { WriteFprf(BeginProf(w, 0xFFFFFFFF), 0).End(); },
     kResultProf},
};

TEST(ProfileAtom, RejectsMalformedPayloadsWithTheFailingAtomsCode) {
    for (const ProfFailure& c : kProfFailures) {
        TarnWriter w;
        c.write(w);
        UuidProfAtom prof;
        EXPECT_EQ(ParseAt(prof, w, kUuidHeaderSize).result, c.expected) << c.name;
    }
}

TEST(ProfileAtom, ChildrenMustHaveTheirExactSize) {
    struct Case {
        const char* type;
        size_t payload;
        int expected;
    } const cases[] = {
        {"FPRF", 8, kResultFprf},  {"FPRF", 16, kResultFprf}, {"APRF", 32, kResultAprf},
        {"APRF", 40, kResultAprf}, {"VPRF", 40, kResultVprf}, {"VPRF", 48, kResultVprf},
    };
    for (const Case& c : cases) {
        TarnWriter w;
        BeginProf(w, 2);
        // A valid FPRF must precede an APRF or VPRF, or the order would fail first with
        // kResultProf. In the FPRF rows the badly sized child is itself the first one.
        if (std::strcmp(c.type, "FPRF") != 0) WriteFprf(w, 0);
        ChildOfSize(w, c.type, c.payload);
        w.End();
        UuidProfAtom prof;
        EXPECT_EQ(ParseAt(prof, w, kUuidHeaderSize).result, c.expected) << c.type << c.payload;
    }
}

TEST(ProfileAtom, RecognisesOnlyTheWholeExtendedType) {
    ExtendedType uuid = kProfUuid;
    EXPECT_TRUE(UuidProfAtom::IsThisType(uuid.data()));
    // Flipping one bit of the last byte shows that the comparison covers all 16 bytes.
    uuid[15] ^= 1;
    EXPECT_FALSE(UuidProfAtom::IsThisType(uuid.data()));
    EXPECT_FALSE(UuidProfAtom::IsThisType(kUsmtUuid.data()));
}

}  // namespace
}  // namespace TARN
