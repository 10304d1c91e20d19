// The "mp4a" sample entry, its esds, the ES_Descriptor walk and the AudioSpecificConfig checks.
#include <gtest/gtest.h>

#include <algorithm>

#include "atoms/StandardAtoms.h"
#include "atoms/TarnESDS.h"
#include "atoms/TarnMpeg4File.h"
#include "authoring/StandardAtomWriter.h"
#include "base/platform/Log.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/AtomParsing.h"

namespace TARN {
namespace {

using Entry = StsdAtom::MP4AudioSampleEntry;
using test::ParseAt;
using test::ParseFile;
using test::ParseOutcome;

// Builds "mp4a" entries and bare descriptors from small plans, parses them from memory and
// compares the result code and the channel count. In the table tests a plan goes from a With...
// helper through ParseEntry to ExpectEntries; the later tests write their bytes by hand where a
// size must lie or a neighbouring atom matters. The plans start from an entry count of 5, which no
// successful configuration here yields, so a 5 coming back shows that the entry's own field was
// kept. The EsDescriptor tests go below the atom layer and look at the android status codes
// directly.
constexpr uint32_t kNoChange = 5;  // the entry's own channelcount in the cases below

// Object type 2, 48000 Hz, channel configuration 0, then the 5.1 program config: a front
// single channel element, a front and a back channel pair element, one LFE element.
const ByteVector kFiveOneConfig{0x11, 0x80, 0x04, 0xC8, 0x05, 0x00, 0x01, 0x18, 0x00, 0x00};

// Writing through plan.esds relies on a default Mp4aSpec already holding an esds; a plan whose
// esds was set to nullopt cannot be changed this way.
Mp4aSpec WithConfig(const ByteVector& config) {
    Mp4aSpec plan;
    plan.channelCount = kNoChange;
    plan.esds->decoderSpecificInfo = config;
    return plan;
}

// Takes a plain function pointer, so the lambdas passed in must capture nothing. The change is
// applied to the default esds, whose configuration is stereo: rows that leave the configuration
// alone expect 2.
Mp4aSpec WithEsds(void (*change)(EsdsSpec&)) {
    Mp4aSpec plan;
    plan.channelCount = kNoChange;
    change(*plan.esds);
    return plan;
}

// Starts from the default 5.1 program config, so each row states just the field that departs from
// it. The unchanged default equals kFiveOneConfig, which a test further down pins.
Mp4aSpec WithPce(void (*change)(ProgramConfig&)) {
    ProgramConfig pce;
    change(pce);
    return WithConfig(AudioSpecificConfigWithPce(pce));
}

// Works on its own copy, so the caller's bytes stay whole. A size above the current one would pad
// with zeros instead of cutting; the full program config is 10 bytes, and the cuts used here are
// 4, 5 and 8.
ByteVector Truncated(ByteVector bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

struct EntryOutcome {
    int result;
    uint32_t channels;
};

// Parsing starts at kAtomHeaderSize, just past the entry's size and type. On success the reader
// must also stand exactly at the end of the written bytes, so a parser that gets the right count
// but stops early or runs on still fails. The check is an EXPECT because gtest's ASSERT macros
// cannot be used in a function that returns a value.
EntryOutcome ParseEntry(const Mp4aSpec& plan) {
    TarnWriter w;
    WriteMp4aEntry(w, plan);
    Entry entry;
    const ParseOutcome outcome = ParseAt(entry, w, kAtomHeaderSize);
    if (outcome.result == kResultOk) {
        EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
    }
    return {outcome.result, entry.channelCount};
}

struct EntryCase {
    const char* name;
    Mp4aSpec plan;
    int result;
    uint32_t channels;  // checked on success
};

// Taking the array by reference lets N be deduced, so rows can be added without a count to keep in
// step. The trace puts the row's name into any failure message.
template <size_t N>
void ExpectEntries(const EntryCase (&cases)[N]) {
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const EntryOutcome outcome = ParseEntry(c.plan);
        EXPECT_EQ(outcome.result, c.result);
        // For rejected rows the count is not compared; the 0 in their last column is a filler.
        if (c.result == kResultOk) {
            EXPECT_EQ(outcome.channels, c.channels);
        }
    }
}

// The configuration's count must win over the entry's own whenever one is read, a missing one must
// leave the entry's count alone, and a bad one must fail the parse.
TEST(AudioSampleEntry, TakesTheChannelCountFromTheAudioConfiguration) {
    Mp4aSpec noEsds;
    noEsds.channelCount = kNoChange;
    noEsds.esds = std::nullopt;
    // With esds removed, this btrt becomes the first child. The two plans copied from noEsds
    // replace it with a handmade esds: one has a 4-byte body, just the version word, the other a
    // 2-byte body that cannot even hold that word.
    noEsds.otherChildren = TarnWriter().Begin("btrt").Zeros(12).End().Data();
    Mp4aSpec emptyEsds = noEsds;
    emptyEsds.otherChildren = TarnWriter().Begin("esds").U32(0).End().Data();
    Mp4aSpec shortEsds = noEsds;
    shortEsds.otherChildren = TarnWriter().Begin("esds").U16(0).End().Data();

    // The first two bytes hold 5 bits of object type, 4 of frequency index and 4 of channel
    // configuration: 0x12 0x10 is 00010 0100 0010, type 2, index 4, 2 channels. Index 4 is
    // therefore fine here, yet refused once a program config follows. From configuration 7 up the
    // number need not be the count: 7 gives 8, 11 gives 7, 13 gives 24, while 8 and 15 come
    // through as they are. An explicit frequency takes 24 bits after the first 9, so 4 bytes end
    // one bit short of it.
    const EntryCase cases[] = {
        {"stereo, 0x12 0x10", WithConfig({0x12, 0x10}), kResultOk, 2},
        {"5.1 from a program config at 48000 Hz", WithConfig(kFiveOneConfig), kResultOk, 6},
        {"5.1 from a program config at 24000 Hz",
         WithPce([](ProgramConfig& p) { p.samplingFrequencyIndex = 6; }), kResultOk, 6},
        {"5.1 with a matrix mixdown", WithPce([](ProgramConfig& p) { p.matrixMixdownIdx = 2; }),
         kResultOk, 6},
        {"explicit frequency", WithConfig(AudioSpecificConfig(2, 15, 1)), kResultOk, 1},
        {"configuration 6: 5.1", WithConfig(AudioSpecificConfig(2, 3, 6)), kResultOk, 6},
        {"configuration 7: 7.1", WithConfig(AudioSpecificConfig(2, 3, 7)), kResultOk, 8},
        {"configuration 8, reserved", WithConfig(AudioSpecificConfig(2, 3, 8)), kResultOk, 8},
        {"configuration 11: 6.1", WithConfig(AudioSpecificConfig(2, 3, 11)), kResultOk, 7},
        {"configuration 12: 7.1", WithConfig(AudioSpecificConfig(2, 3, 12)), kResultOk, 8},
        {"configuration 13: 22.2", WithConfig(AudioSpecificConfig(2, 3, 13)), kResultOk, 24},
        {"configuration 14: 7.1 with heights", WithConfig(AudioSpecificConfig(2, 3, 14)), kResultOk,
         8},
        {"configuration 15, reserved", WithConfig(AudioSpecificConfig(2, 3, 15)), kResultOk, 15},
        {"no DecoderSpecificInfo: 13-byte DecoderConfigDescriptor",
         WithEsds([](EsdsSpec& e) { e.decoderSpecificInfo = std::nullopt; }), kResultOk, kNoChange},
        {"first child is not esds", noEsds, kResultOk, kNoChange},
        {"URL of 20 bytes", WithEsds([](EsdsSpec& e) {
             // The mono configuration, 0x12 0x08, differs from the stereo default, so the expected
             // 1 shows that the parser stepped over the URL and read this row's bytes.
             e.url = ByteVector(20, 'u');
             e.decoderSpecificInfo = ByteVector{0x12, 0x08};
         }),
         kResultOk, 1},
        {"stream dependence", WithEsds([](EsdsSpec& e) { e.dependsOnEsId = 9; }), kResultOk, 2},
        {"OCR_ES_Id present", WithEsds([](EsdsSpec& e) { e.ocr = OcrField::kWithId; }), kResultOk,
         2},
        {"four-byte descriptor sizes", WithEsds([](EsdsSpec& e) { e.sizeFieldBytes = 4; }),
         kResultOk, 2},

        {"program config at 44100 Hz (index 4)",
         WithPce([](ProgramConfig& p) { p.samplingFrequencyIndex = 4; }), kResultMp4a, 0},
        {"program config with three front elements", WithPce([](ProgramConfig& p) {
             // The default front is a single element followed by a pair; this adds one more pair.
             p.frontIsCpe = {false, true, true};
         }),
         kResultMp4a, 0},
        {"program config whose first front element is a pair", WithPce([](ProgramConfig& p) {
             // Still two front elements, as in the accepted layout, but without the leading single
             // one.
             p.frontIsCpe = {true, true};
         }),
         kResultMp4a, 0},
        {"program config with a side element",
         WithPce([](ProgramConfig& p) { p.sideIsCpe = {true}; }), kResultMp4a, 0},
        {"frame length flag set", WithPce([](ProgramConfig& p) { p.frameLengthFlag = 1; }),
         kResultMp4a, 0},
        {"program config that ends early", WithConfig(Truncated(AudioSpecificConfigWithPce(), 5)),
         kResultMp4a, 0},
        {"program config that ends before the back element",
         WithConfig(Truncated(AudioSpecificConfigWithPce(), 8)), kResultMp4a, 0},
        {"escape object type 31", WithConfig(AudioSpecificConfig(31, 4, 2)), kResultMp4a, 0},
        {"reserved frequency index 13", WithConfig(AudioSpecificConfig(2, 13, 2)), kResultMp4a, 0},
        {"reserved frequency index 14", WithConfig(AudioSpecificConfig(2, 14, 2)), kResultMp4a, 0},
        {"explicit frequency in 4 bytes", WithConfig(Truncated(AudioSpecificConfig(2, 15, 2), 4)),
         kResultMp4a, 0},
        {"one-byte configuration", WithConfig({0x12}), kResultMp4a, 0},
        {"esds version 1", WithEsds([](EsdsSpec& e) { e.versionAndFlags = 0x01000000; }),
         kResultMp4a, 0},
        {"esds of exactly its version word", emptyEsds, kResultMp4a, 0},
        {"esds shorter than its version word", shortEsds, kResultMp4a, 0},
        {"ES_Descriptor size beyond what follows",
         WithEsds([](EsdsSpec& e) { e.declaredEsSize = 100; }), kResultMp4a, 0},
        {"URL longer than the descriptor", WithEsds([](EsdsSpec& e) {
             // Within the declared 15 bytes, the id takes 2, the flags 1 and the URL length 1.
             // That leaves 11 for a URL of 20.
             e.url = ByteVector(20, 'u');
             e.declaredEsSize = 15;
         }),
         kResultMp4a, 0},
    };
    // The esds variants share the table with the configurations because both kinds of failure
    // reach the caller as the same kResultMp4a.
    ExpectEntries(cases);
}

Mp4aSpec WithObjectType(uint8_t objectType, const ByteVector& config) {
    Mp4aSpec plan = WithConfig(config);
    plan.esds->objectTypeIndication = objectType;
    return plan;
}

// The Vorbis identification header of `channels` at 48000 Hz.
ByteVector VorbisIdentification(uint8_t channels) {
    // The channel count is the byte at index 11, after the packet type, the six letters and a
    // 4-byte version; cutting to 11 bytes removes exactly that byte and what follows. The rate is
    // little-endian: 0x80, 0xBB, 0, 0 is 0x0000BB80, or 48000.
    return {0x01, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, channels, 0x80, 0xBB, 0, 0};
}

// A Vorbis decoder configuration as ffmpeg writes it: three headers in Xiph lacing, the
// identification header first (30 bytes), then 93 bytes of comment header.
ByteVector VorbisConfig(uint8_t channels) {
    // The leading 2 is the number of headers less one, and the last header's size is not stored.
    // Read as an AudioSpecificConfig, 0x02 0x1E starts 00000 0100 0011: type 0, index 4,
    // configuration 3, hence a wrong count of 3 for a mono stream.
    ByteVector config{0x02, 0x1E, 0x5D};
    const ByteVector identification = VorbisIdentification(channels);
    config.insert(config.end(), identification.begin(), identification.end());
    // Fills the 16-byte identification up to its laced 30 bytes, then adds 93 for the comment
    // header and 20 for the last one, 146 bytes in all.
    config.resize(3 + 30 + 93 + 20, 0x03);
    return config;
}

// Only MPEG-4 audio and MPEG-2 AAC carry an AudioSpecificConfig. Any other codec's decoder
// configuration is not read as one, and cannot refuse the file: the entry's channel count
// stands, or for Vorbis the identification header's.
TEST(AudioSampleEntry, ReadsAnAudioSpecificConfigForAacObjectTypesOnly) {
    // Read as an AudioSpecificConfig, ffmpeg's mono Vorbis configuration says 3 channels.
    const ByteVector vorbis = VorbisConfig(1);
    // The comment header's size, 526, laced as 255 + 255 + 16.
    ByteVector longLacing{0x02, 0x1E, 0xFF, 0xFF, 0x10};
    const ByteVector identification = VorbisIdentification(2);
    longLacing.insert(longLacing.end(), identification.begin(), identification.end());
    // The size is 21 at this point, 5 of lacing and 16 of identification; 14 more bring the
    // identification to 30. The identification begins at offset 5 here instead of 3, so a reader
    // that assumed one byte per laced size would miss it.
    longLacing.resize(longLacing.size() + 14 + 526 + 20, 0x03);
    // Refused when read as an AudioSpecificConfig, which makes it a probe: object type 0x67 must
    // fail on it and 0x6B must pass it by.
    const ByteVector escape = AudioSpecificConfig(31, 4, 2);
    // The non-AAC rows use bytes that would be refused under an AAC type. For example, 0x11 0x80
    // announces configuration 0 but has no program config after it, and 0x12 alone is too short. A
    // Vorbis configuration whose identification header cannot be found or is cut leaves the
    // entry's count at 5 and still succeeds.
    const EntryCase cases[] = {
        {"MPEG-4 audio", WithObjectType(0x40, {0x12, 0x10}), kResultOk, 2},
        {"MPEG-2 AAC Main", WithObjectType(0x66, {0x12, 0x10}), kResultOk, 2},
        {"MPEG-2 AAC LC", WithObjectType(0x67, AudioSpecificConfig(2, 3, 6)), kResultOk, 6},
        {"MPEG-2 AAC SSR", WithObjectType(0x68, {0x12, 0x10}), kResultOk, 2},
        {"MPEG-2 AAC LC, escape object type", WithObjectType(0x67, escape), kResultMp4a, 0},
        {"Vorbis, mono", WithObjectType(0xDD, vorbis), kResultOk, 1},
        {"Vorbis, 5.1, the identification header alone",
         WithObjectType(0xDD, VorbisIdentification(6)), kResultOk, 6},
        {"Vorbis, lacing of 255 and more", WithObjectType(0xDD, longLacing), kResultOk, 2},
        {"Vorbis, no identification header", WithObjectType(0xDD, {0x02, 0x1E, 0x5D, 0x05}),
         kResultOk, kNoChange},
        {"Vorbis, lacing past the end", WithObjectType(0xDD, {0x02, 0xFF, 0xFF}), kResultOk,
         kNoChange},
        {"Vorbis, identification header cut before its channels",
         WithObjectType(0xDD, Truncated(VorbisIdentification(1), 11)), kResultOk, kNoChange},
        {"MP3 with a configuration", WithObjectType(0x6B, escape), kResultOk, kNoChange},
        {"MPEG-2 audio, one byte", WithObjectType(0x69, {0x12}), kResultOk, kNoChange},
        {"AC-3", WithObjectType(0xA5, {0x11, 0x80}), kResultOk, kNoChange},
    };
    ExpectEntries(cases);
}

// The added chan atom gives the entry a child besides the esds or wave, which the parser has to
// pass over to end at the right place.
Mp4aSpec QuickTime(uint16_t soundVersion, const ByteVector& config, bool inWave = true) {
    Mp4aSpec plan = WithConfig(config);
    plan.soundVersion = soundVersion;
    plan.esdsInWave = inWave;
    plan.otherChildren = TarnWriter().Begin("chan").Zeros(16).End().Data();
    return plan;
}

// A whole "mp4a" entry whose wave holds `waveChildren`, claiming `waveSize`.
TarnWriter EntryWithWave(const ByteVector& waveChildren, uint32_t waveSize) {
    TarnWriter w;
    // After the reserved bytes and the data reference index, the U16(1) is the sound version. The
    // entry's own channel count is the 2 that follows the next six zeros, so a result of 2 means
    // that no esds was used.
    w.Begin("mp4a").Zeros(6).U16(1).U16(1).Zeros(6).U16(2).U16(16).U16(0).U16(0);
    // The rate is 16.16 fixed point. 48000 << 16 is 3145728000, beyond a signed 32-bit int, hence
    // the u suffix. The 16 zeros are the four extra fields of a version 1 sound description.
    w.U32(48000u << 16).Zeros(16);
    // The claimed size is written in place of the real one, so callers can make the wave's header
    // lie while the entry's own size stays true.
    w.Begin("wave").Bytes(waveChildren).EndClaiming(waveSize);
    return w.End();
}

TEST(AudioSampleEntry, ReadsQuickTimeSoundDescriptions) {
    Mp4aSpec version2 = QuickTime(2, {0x12, 0x10});
    version2.channelCount = 3;  // version 2 entries carry a fixed 3 here
    // Copied after the count was set to 3, so the expected 8 can come neither from that field nor
    // from an esds; it has to be the version 2 field.
    Mp4aSpec version2NoEsds = version2;
    version2NoEsds.esds = std::nullopt;
    version2NoEsds.version2Channels = 8;
    // Its configuration says stereo, but a version 0 entry does not look inside the wave, so the
    // expected count is the entry's 5.
    Mp4aSpec version0InWave = QuickTime(0, {0x12, 0x10});

    const EntryCase cases[] = {
        {"version 1, esds in a wave", QuickTime(1, {0x12, 0x10}), kResultOk, 2},
        {"version 1, 5.1 in a wave", QuickTime(1, kFiveOneConfig), kResultOk, 6},
        {"version 1, esds first", QuickTime(1, AudioSpecificConfig(2, 3, 1), false), kResultOk, 1},
        {"version 2, esds in a wave", version2, kResultOk, 2},
        {"version 2 without esds: its own channel count", version2NoEsds, kResultOk, 8},
        {"version 0: a wave is passed over as before", version0InWave, kResultOk, kNoChange},
        {"version 1, rejected configuration in a wave", QuickTime(1, AudioSpecificConfig(31, 4, 2)),
         kResultMp4a, 0},
    };
    ExpectEntries(cases);
}

TEST(AudioSampleEntry, TheWaveIsReadWithinTheEntry) {
    // Mono, against the 2 in the entry written by EntryWithWave: 1 means the esds was read, 2
    // means it was not.
    EsdsSpec mono;
    mono.decoderSpecificInfo = AudioSpecificConfig(2, 3, 1);
    const ByteVector esds =
        TarnWriter().Begin("esds").U32(0).Bytes(EsDescriptorBytes(mono)).End().Data();
    const ByteVector frma = TarnWriter().Begin("frma").Fourcc("mp4a").End().Data();
    ByteVector children = frma;
    children.insert(children.end(), esds.begin(), esds.end());
    // The size of a wave holding both children. The first case uses it truthfully; the second
    // gives it to a wave that holds frma alone.
    const uint32_t waveSize = static_cast<uint32_t>(children.size() + kAtomHeaderSize);

    // As written: the esds is found after the frma.
    Entry entry;
    ParseOutcome outcome = ParseAt(entry, EntryWithWave(children, waveSize), kAtomHeaderSize);
    EXPECT_EQ(outcome.result, kResultOk);
    EXPECT_EQ(entry.channelCount, 1u);

    // A wave claiming more than the entry: the esds beyond the entry's end is not reached.
    TarnWriter pastTheEntry = EntryWithWave(frma, waveSize);
    // The esds lands straight after the entry, where the overstated wave size says its second
    // child should be. A reader that trusted the wave's size would find it and report 1.
    pastTheEntry.Bytes(esds);
    Entry bounded;
    const size_t entryEnd = pastTheEntry.Size() - esds.size();
    // The size passed in ends at the entry and leaves the appended esds outside, as it would be if
    // another atom followed in a file.
    outcome = ParseAt(bounded, pastTheEntry, kAtomHeaderSize,
                      static_cast<uint32_t>(entryEnd - kAtomHeaderSize));
    EXPECT_EQ(outcome.result, kResultOk);
    EXPECT_EQ(bounded.channelCount, 2u);
    EXPECT_EQ(outcome.end, static_cast<int64_t>(entryEnd));

    // A child that runs past its wave.
    Entry overrun;
    // The wave's 20 bytes are true: 8 of header and a 12-byte frma. The frma claims 40, so it runs
    // 28 bytes past its parent.
    TarnWriter longChild =
        EntryWithWave(TarnWriter().Begin("frma").Zeros(4).EndClaiming(40).Data(), 20);
    EXPECT_EQ(ParseAt(overrun, longChild, kAtomHeaderSize).result, kResultMp4a);

    // An entry too short for the fields of its version.
    TarnWriter shortEntry;
    // Version 2 needs 36 bytes after the base fields and gets 20. That would be enough for version
    // 1's 16, so the length has to be checked against the entry's version.
    shortEntry.Begin("mp4a").Zeros(6).U16(1).U16(2).Zeros(6).U16(2).Zeros(10).Zeros(20).End();
    Entry truncated;
    EXPECT_EQ(ParseAt(truncated, shortEntry, kAtomHeaderSize).result, kResultMp4a);
}

// Only version 0 sample description tables hold QuickTime's sound descriptions; in a version 1
// table an entry version of 1 keeps the fields of version 0, and its esds follows them.
TEST(AudioSampleEntry, EntryVersionsOfAVersionOneTableKeepTheBaseFields) {
    // Both passes write an entry version of 1 and differ in the table version and the extra
    // fields, so the table version alone must decide the layout.
    for (const uint8_t tableVersion : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(static_cast<int>(tableVersion));
        TarnWriter w;
        w.BeginFull("stsd", tableVersion, 0).U32(1);
        w.Begin("mp4a").Zeros(6).U16(1).U16(1).Zeros(6).U16(2).U16(16).U16(0).U16(0);
        w.U32(48000u << 16);
        // Just the version 0 table gets the 16 bytes of extra sound fields. In the other pass the
        // esds starts right after the sample rate, and skipping 16 bytes there would land inside
        // it.
        if (tableVersion == 0) w.Zeros(16);
        WriteEsds(w, WithConfig(AudioSpecificConfig(2, 3, 1)).esds.value());
        w.End().End();
        StsdAtom stsd;
        const ParseOutcome outcome = ParseAt(stsd, w, kAtomHeaderSize);
        // A fatal check, as are the ones on the entry count, because the code below indexes the
        // vector and casts the pointer without a test of its own.
        ASSERT_EQ(outcome.result, kResultOk);
        EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
        ASSERT_EQ(stsd.entries.size(), 1u);
        const Entry* entry = static_cast<const Entry*>(stsd.entries[0]);
        // The entry itself says 2, so 1 proves that the esds was found at the right offset in both
        // layouts.
        EXPECT_EQ(entry->channelCount, 1u);
        // In a version 1 table the parsed soundVersion is 0 although the bytes say 1.
        EXPECT_EQ(entry->soundVersion, tableVersion == 0 ? 1 : 0);
    }
}

// Ties the fixture writer to bytes spelled out by hand. The truncated and altered program configs
// all come from that writer, so if its default drifted, their rows could fail for the wrong
// reason.
TEST(AudioSampleEntry, TheFixtureWriterBuildsTheFiveOneConfiguration) {
    EXPECT_EQ(AudioSpecificConfigWithPce(), kFiveOneConfig);
}

TEST(AudioSampleEntry, ARejectedConfigurationFailsTheWholeFile) {
    ProgramConfig pce;
    // Index 4 with a program config is refused at entry level; here the same refusal has to travel
    // up through the enclosing atoms to the root.
    pce.samplingFrequencyIndex = 4;
    TarnFileSpec plan;
    plan.movie.tracks = {AudioTrack(1, "eng", WithConfig(AudioSpecificConfigWithPce(pce)))};
    TarnMpeg4File root;
    EXPECT_EQ(ParseFile(root, TarnFileBytes(plan)).result, kResultMp4a);
}

TEST(AudioSampleEntry, TheOcrFlagWithoutItsIdIsAcceptedWithAWarning) {
    // Must exist before the parse, or the warning would be missed.
    test::LogCapture log;
    EXPECT_EQ(ParseEntry(WithEsds([](EsdsSpec& e) { e.ocr = OcrField::kFlagWithoutId; })).result,
              kResultOk);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].priority, ANDROID_LOG_WARN);
    EXPECT_EQ(lines[0].tag, "TarnESDS");
    EXPECT_EQ(lines[0].text, "Found malformed 'esds' atom, ignoring missing OCR_ES_Id.");

    // Without the clear, the earlier warning would still be in the list. The second parse is the
    // control: with the id present, nothing is logged.
    log.clear();
    EXPECT_EQ(ParseEntry(WithEsds([](EsdsSpec& e) { e.ocr = OcrField::kWithId; })).result,
              kResultOk);
    EXPECT_TRUE(log.lines().empty());
}

// Atoms after the esds (a bitrate atom, say) stay inside the entry, and an entry without
// children does not take the next entry's header for its own.
TEST(AudioSampleEntry, TheNextEntryStartsWhereThisOneEnds) {
    Mp4aSpec withBitrate;
    withBitrate.otherChildren = TarnWriter().Begin("btrt").Zeros(12).End().Data();
    Mp4aSpec bare;
    // 6 differs from the stereo of its neighbours, so a mix-up between entries would show in the
    // count.
    bare.channelCount = 6;
    bare.esds = std::nullopt;
    TrackSpec track;
    // The bare entry sits before another one, so the bytes after its fixed fields are the third
    // entry's header. Taking them for a child would swallow that entry.
    track.audio = {withBitrate, bare, Mp4aSpec{}};
    TarnWriter w;
    WriteStsd(w, track);
    StsdAtom stsd;
    const ParseOutcome outcome = ParseAt(stsd, w, kAtomHeaderSize);
    ASSERT_EQ(outcome.result, kResultOk);
    EXPECT_EQ(outcome.end, static_cast<int64_t>(w.Size()));
    ASSERT_EQ(stsd.entries.size(), 3u);
    EXPECT_EQ(static_cast<Entry*>(stsd.entries[1])->channelCount, 6u);
    EXPECT_EQ(static_cast<Entry*>(stsd.entries[2])->channelCount, 2u);
}

TEST(AudioSampleEntry, AnEsdsLargerThanTheFileFailsBeforeAllocating) {
    TarnWriter w;
    w.Begin("esds").U32(0).Bytes(EsDescriptorBytes(EsdsSpec{})).End();
    Entry entry;
    Entry::EsdsAtom esds(entry);
    // Created once the input has been built, just before the parse it is meant to watch.
    test::AllocationProbe probe;
    // The size passed in is almost 4 GiB while the data is a few dozen bytes. The parser has to
    // compare it with what the file holds before reserving a buffer; the 4096 limit leaves room
    // for small allocations.
    EXPECT_EQ(ParseAt(esds, w, kAtomHeaderSize, 0xFFFFFFF0u).result, kResultMp4a);
    EXPECT_LT(probe.largest(), 4096u);
}

TEST(EsDescriptor, ReadsTheDecoderConfigAndItsSpecificInfo) {
    EsdsSpec plan;
    plan.objectTypeIndication = 0x6B;
    plan.sizeFieldBytes = 4;
    plan.decoderSpecificInfo = ByteVector(34, 0xA5);
    const ByteVector bytes = EsDescriptorBytes(plan);
    // Tag 5 followed by a size in four bytes of 7 bits each, the high bit meaning that more
    // follow: 0x80 0x80 0x80 0x22 is 34. Finding it first confirms that the fixture really used
    // the long form.
    const ByteVector fourByteSize{0x05, 0x80, 0x80, 0x80, 0x22};
    ASSERT_NE(std::search(bytes.begin(), bytes.end(), fourByteSize.begin(), fourByteSize.end()),
              bytes.end());

    const android::TarnESDS esds(bytes.data(), static_cast<unsigned int>(bytes.size()));
    ASSERT_EQ(esds.InitCheck(), android::OK);
    unsigned char objectType = 0;
    EXPECT_EQ(esds.getObjectTypeIndication(&objectType), android::OK);
    EXPECT_EQ(objectType, 0x6B);
    const void* info = nullptr;
    unsigned int length = 0;
    ASSERT_EQ(esds.getCodecSpecificInfo(&info, &length), android::OK);
    // Has to be fatal: the next check reads 34 bytes through the returned pointer.
    ASSERT_EQ(length, 34u);
    EXPECT_EQ(ByteVector(static_cast<const uint8_t*>(info), static_cast<const uint8_t*>(info) + 34),
              *plan.decoderSpecificInfo);
}

TEST(EsDescriptor, RejectsMalformedDescriptors) {
    const ByteVector valid = EsDescriptorBytes(EsdsSpec{});
    ByteVector wrongTag = valid;
    wrongTag[0] = 4;
    ByteVector sizeBeyondTheData = valid;
    // With a one-byte size the body is two bytes shorter than the whole, so storing the whole
    // length claims 2 bytes too many.
    sizeBeyondTheData[1] = static_cast<uint8_t>(valid.size());
    // In the handmade rows the outer sizes add up, so just the named defect is left. For the
    // 12-byte DecoderConfigDescriptor, 0x11 is 17: 3 bytes of id and flags, 2 of tag and size, 12
    // of body, one short of the 13 needed. With the wrong inner tag, 0x14 is 20: 3, 2, and a body
    // of 13 plus the 2 bytes 0x06 0x00. The last row sets flag 0x80 but leaves one byte for a
    // two-byte id.
    struct Case {
        const char* name;
        ByteVector bytes;
    } const cases[] = {
        {"no bytes", {}},
        {"tag other than 3", wrongTag},
        {"size beyond the data", sizeBeyondTheData},
        {"size bytes run out", {0x03, 0x80, 0x80}},
        {"fewer than 3 bytes of ES_Descriptor", {0x03, 0x02, 0x00, 0x01}},
        {"no DecoderConfigDescriptor", {0x03, 0x03, 0x00, 0x01, 0x00}},
        {"DecoderConfigDescriptor of 12 bytes",
         {0x03, 0x11, 0x00, 0x01, 0x00, 0x04, 0x0C, 0x40, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"DecoderSpecificInfo tag other than 5",
         {0x03, 0x14, 0x00, 0x01, 0x00, 0x04, 0x0F, 0x40, 0x15, 0,    0,
          0,    0,    0,    0,    0,    0,    0,    0,    0,    0x06, 0x00}},
        {"stream dependence without its id", {0x03, 0x04, 0x00, 0x01, 0x80, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the row without bytes, data() may be null, so the length of 0 has to be checked
        // before the first read.
        const android::TarnESDS esds(c.bytes.data(), static_cast<unsigned int>(c.bytes.size()));
        EXPECT_EQ(esds.InitCheck(), android::ERROR_MALFORMED);
        const void* info = nullptr;
        unsigned int length = 0;
        // A failed parse is remembered: asking for the configuration afterwards gives the same
        // error, not a partial result.
        EXPECT_EQ(esds.getCodecSpecificInfo(&info, &length), android::ERROR_MALFORMED);
    }
}

// The configuration statuses stay inside the esds parse: -1010 for unsupported content,
// -1007 for malformed or truncated data.
TEST(EsDescriptor, ConfigurationStatusesTellUnsupportedFromMalformed) {
    struct Case {
        const char* name;
        ByteVector config;
        int status;
    } const cases[] = {
        {"object type 31", AudioSpecificConfig(31, 4, 2), android::ERROR_UNSUPPORTED},
        {"program config at index 4", AudioSpecificConfigWithPce([] {
             // ProgramConfig is changed inside a lambda that is called on the spot, so the whole
             // row can stay in the initializer.
             ProgramConfig p;
             p.samplingFrequencyIndex = 4;
             return p;
         }()),
         android::ERROR_UNSUPPORTED},
        {"frequency index 13", AudioSpecificConfig(2, 13, 2), android::ERROR_MALFORMED},
        {"program config that ends early", Truncated(AudioSpecificConfigWithPce(), 4),
         android::ERROR_MALFORMED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EsdsSpec plan;
        plan.decoderSpecificInfo = c.config;
        const ByteVector bytes = EsDescriptorBytes(plan);
        Entry entry;
        Entry::EsdsAtom esds(entry);
        // Calls the parse directly, since through ParseAt both statuses would show up as
        // kResultMp4a.
        EXPECT_EQ(esds.parseEsds(bytes.data(), static_cast<unsigned int>(bytes.size())), c.status);
        // The entry is fresh in each round, and a refused configuration must not leave a count in
        // it.
        EXPECT_EQ(entry.channelCount, 0u);
    }
}

}  // namespace
}  // namespace TARN
