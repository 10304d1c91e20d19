/*
 * Turns a BenchFileSpec into a file on disk. PlanTracks and Icons first settle the sample counts
 * and the encoded PNGs, and Headers serialises them into the atoms that precede the media data.
 * WriteBenchFile calls Headers twice, because the chunk offsets depend on the size of the headers
 * that hold them, and then extends the file over the media without writing it.
 */
#include "bench/BenchFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "atoms/FormatConstants.h"
#include "authoring/PngWriter.h"
#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"

namespace TARN {
namespace bench {

namespace {

constexpr uint32_t kVideoTimescale = 12800;
constexpr uint32_t kVideoDelta = 512;  // 25 frames a second
constexpr uint32_t kAudioTimescale = 48000;
constexpr uint32_t kAudioDelta = 1024;  // one AAC frame
constexpr uint32_t kVideoSampleSize = 80;
constexpr uint32_t kAudioSampleSize = 200;

const char* const kTrackLanguages[] = {"eng", "fra", "deu", "spa", "ita", "jpn", "por", "nld"};
const char* const kRecordLanguages[] = {"eng", "fra", "deu", "spa", "ita",
                                        "jpn", "por", "nld", "swe", "pol"};

// One track before it is written: the description of its atoms, and the three numbers from which
// both the sample tables and the media size are derived.
struct TrackPlan {
    TrackSpec layout;
    uint32_t samples = 0;
    uint32_t delta = 0;
    uint32_t sampleSize = 0;
};

// A visual sample entry with the frame size filled in, so that other readers take the track.
ByteVector VideoSampleEntry(uint16_t width, uint16_t height) {
    TarnWriter w;
    // Fields of an ISO visual sample entry have fixed positions, so a changed Zeros count would
    // move width and height away from where readers look.
    w.Begin("mp4v").Zeros(6).U16(1).Zeros(16).U16(width).U16(height);
    w.U32(0x00480000).U32(0x00480000).U32(0).U16(1).Zeros(32).U16(0x18).U16(0xFFFF);
    return w.End().Data();
}

// stts, stsc, stsz and stco for one sample per chunk, the chunks back to back from `offset`.
void WriteSampleTables(TarnWriter& w, const TrackPlan& plan, uint64_t offset) {
    w.BeginFull("stts", 0, 0).U32(1).U32(plan.samples).U32(plan.delta).End();
    // A single run starting at chunk 1 covers every chunk of the track.
    w.BeginFull("stsc", 0, 0).U32(1).U32(1).U32(1).U32(1).End();
    // The zero default size makes stsz carry a size for each sample. Sizes cycle from sampleSize
    // to sampleSize + 6.
    w.BeginFull("stsz", 0, 0).U32(0).U32(plan.samples);
    for (uint32_t i = 0; i < plan.samples; ++i) w.U32(plan.sampleSize + i % 7);
    w.End();
    w.BeginFull("stco", 0, 0).U32(plan.samples);
    for (uint32_t i = 0; i < plan.samples; ++i) {
        w.U32(static_cast<uint32_t>(offset));
        // Must advance by the size stsz gave this sample, or chunks would overlap or leave gaps.
        // Video from offset 1000 gives 1000, 1080, 1161, 1243.
        offset += plan.sampleSize + i % 7;
    }
    w.End();
}

// Sums the same sizes as WriteSampleTables, and the two must change together: Headers uses this
// total to place the next track's first chunk. Eight video samples take 8 * 80 + 21 = 661 bytes.
uint64_t MediaBytes(const TrackPlan& plan) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < plan.samples; ++i) total += plan.sampleSize + i % 7;
    return total;
}

// The standard writer's trak, with a data reference and full sample tables in stbl.
void WriteBenchTrak(TarnWriter& w, const TrackPlan& plan, uint64_t mediaOffset) {
    // The tables go through a writer of their own because TrackSpec takes them as finished bytes.
    TarnWriter tables;
    WriteSampleTables(tables, plan, mediaOffset);
    TrackSpec layout = plan.layout;
    layout.dataReference = true;
    layout.sampleTables = tables.Data();
    WriteTrak(w, layout);
}

std::vector<TrackPlan> PlanTracks(const BenchFileSpec& layout) {
    std::vector<TrackPlan> plans;
    TrackPlan video;
    video.layout = VideoTrack(1);
    // Track dimensions are 16.16 fixed point, unlike the plain integers in the sample entry.
    video.layout.width = 1920u << 16;
    video.layout.height = 1080u << 16;
    video.layout.otherSampleEntries = {VideoSampleEntry(1920, 1080)};
    // For 7200 s this is 7200 * 12800 / 512 = 180,000 samples. The product is taken in 64 bits so
    // that a long duration does not wrap before the division.
    video.samples = static_cast<uint32_t>(uint64_t{layout.seconds} * kVideoTimescale / kVideoDelta);
    video.delta = kVideoDelta;
    video.sampleSize = kVideoSampleSize;
    video.layout.usmt = UserMetadata{};
    video.layout.usmt->records =
        std::vector<MetadataRecord>{TrackPropertyRecord(TrackPropertyKind::kMedia)};
    plans.push_back(video);
    for (uint32_t i = 0; i < layout.audioTracks; ++i) {
        // trackLanguages must be at least 1 here, as it becomes the divisor. With 4 languages the
        // fifth audio track is "eng" again.
        const std::string language =
            kTrackLanguages[i % std::min<uint32_t>(layout.trackLanguages, 8)];
        const uint16_t channels = i % 2 == 0 ? 2 : 6;
        Mp4aSpec audio;
        audio.channelCount = channels;
        audio.esds->decoderSpecificInfo = AudioSpecificConfig(2, 3, static_cast<uint8_t>(channels));
        TrackPlan plan;
        plan.layout = AudioTrack(i + 2, language, audio);
        plan.layout.handlerName = channels == 2 ? "Stereo" : "Surround 5.1";
        // Rounds down to whole frames: 60 s gives 2812 samples, not 2812.5.
        plan.samples =
            static_cast<uint32_t>(uint64_t{layout.seconds} * kAudioTimescale / kAudioDelta);
        plan.delta = kAudioDelta;
        plan.sampleSize = kAudioSampleSize;
        plan.layout.usmt = UserMetadata{};
        plan.layout.usmt->records = std::vector<MetadataRecord>{
            TrackPropertyRecord(TrackPropertyKind::kMedia),
            TextRecord(MetadataType::kTitle, language,
                       language + (channels == 2 ? " stereo" : " 5.1"))};
        plans.push_back(plan);
    }
    for (TrackPlan& plan : plans) {
        // Taken from the samples laid out, not from layout.seconds, so that it agrees with stts
        // even where the sample count was rounded down.
        const uint64_t mediaDuration = uint64_t{plan.samples} * plan.delta;
        plan.layout.mediaTimescale =
            plan.layout.handler == "vide" ? kVideoTimescale : kAudioTimescale;
        plan.layout.mediaDuration = mediaDuration;
        // In milliseconds, to match the movie timescale of 1000 set in Headers.
        plan.layout.duration = uint64_t{layout.seconds} * 1000;
    }
    return plans;
}

// Types that carry plain text: the title (1) and numbers the library does not interpret.
uint32_t TextType(uint32_t index) { return index < 9 ? index + 1 : 100 + index; }

std::vector<ByteVector> Icons(const BenchFileSpec& layout) {
    std::vector<ByteVector> pngs;
    for (uint32_t i = 0; i < layout.icons; ++i) {
        // A single icon has the largest size, so that a clip's icon is one the library shows.
        const uint32_t step = layout.icons > 1 ? (layout.largestIcon - 64) / (layout.icons - 1) : 0;
        // The default 30 icons up to 1024 have a step of 960 / 29 = 33, so the last side is 64 +
        // 29 * 33 = 1021. With several icons, largestIcon must be at least 64, or the unsigned
        // subtraction wraps.
        const uint32_t side = layout.icons > 1 ? 64 + i * step : layout.largestIcon;
        ByteVector png;
        EncodePng(GradientImage(side, side), {PngLayout::kRgb8}, &png);
        pngs.push_back(png);
    }
    return pngs;
}

// Clamped to 1..10: the count is a divisor in MovieMetadata and the loop step in RecordTypes,
// where 0 would never advance, and kRecordLanguages has ten entries.
uint32_t RecordLanguageCount(const BenchFileSpec& layout) {
    return std::max<uint32_t>(1, std::min<uint32_t>(layout.recordLanguages, 10));
}

UserMetadata MovieMetadata(const BenchFileSpec& layout, const std::vector<ByteVector>& icons) {
    const uint32_t languages = RecordLanguageCount(layout);
    std::vector<MetadataRecord> records;
    for (uint32_t i = 0; i < layout.records; ++i) {
        const std::string language = kRecordLanguages[i % languages];
        // A type goes through all the languages before the next type starts. With ten languages,
        // records 0 to 9 have type 1 and record 90 is the first of type 109.
        const uint32_t type = TextType(i / languages);
        records.push_back(TextRecord(
            type, language, "Record " + std::to_string(i) + " of the feature film, " + language));
    }
    // The icons in groups of ten, one icon record per group and language.
    constexpr uint32_t kMetadataSampleId = 7;
    const auto iconCount = static_cast<uint32_t>(icons.size());
    for (uint32_t first = 0; first < iconCount; first += 10) {
        std::vector<ArtworkRef> refs;
        for (uint32_t k = first; k < std::min<uint32_t>(first + 10, iconCount); ++k) {
            // Counted from 1, so the first icon is referred to as 1.
            refs.push_back({kMetadataSampleId, k + 1});
        }
        records.push_back(ArtworkRecord(TARN::MetadataType::kIconImage,
                                        kRecordLanguages[(first / 10) % 10], refs));
    }
    UserMetadata movie;
    movie.records = records;
    if (!icons.empty())
        movie.sampleIndex = SampleIndex{0, 0, kMetadataSampleId, SampleEntries(icons)};
    return movie;
}

// Writes all that precedes mdat. The byte count must not depend on mediaStart, which is the
// absolute file position of the first sample.
TarnWriter Headers(const BenchFileSpec& layout, const std::vector<TrackPlan>& plans,
                   const std::vector<ByteVector>& icons, uint64_t mediaStart) {
    TarnWriter w;
    w.Begin("ftyp").Fourcc("isom").U32(0x200).Fourcc("isom").Fourcc("iso2").Fourcc("mp41").End();
    ProfContents prof;
    prof.fprfValue = 1;
    prof.aprfs = {AprfValues{1, 2, 48000, 128000, 0, 0, 0, 0},
                  AprfValues{1, 6, 48000, 384000, 0, 0, 0, 0}};
    prof.vprfs = {VprfRecord{1, {1, 0, 0, 0, 0, 0, 0}, (1920u << 16) | 1080u, (1u << 16) | 1u}};
    WriteProf(w, prof);

    MovieSpec movie;
    movie.timescale = 1000;
    movie.duration = uint64_t{layout.seconds} * 1000;
    movie.creationTime = 3453120000u;
    movie.modificationTime = 3453120000u;
    w.Begin("moov");
    WriteMvhd(w, movie);
    uint64_t offset = mediaStart;
    for (const TrackPlan& plan : plans) {
        WriteBenchTrak(w, plan, offset);
        offset += MediaBytes(plan);
    }
    WriteUsmt(w, MovieMetadata(layout, icons));
    w.End();
    if (!icons.empty()) WriteMtsd(w, icons);
    return w;
}

}  // namespace

BenchFileSpec LargeMovie() { return BenchFileSpec{}; }

// Uses the same division as MovieMetadata: 25 records in ten languages visit 0, 10 and 20, which
// gives types 1, 2 and 3.
std::vector<uint32_t> RecordTypes(const BenchFileSpec& layout) {
    std::vector<uint32_t> types;
    const uint32_t languages = RecordLanguageCount(layout);
    for (uint32_t i = 0; i < layout.records; i += languages)
        types.push_back(TextType(i / languages));
    return types;
}

BenchFileSpec TypicalClip() {
    BenchFileSpec layout;
    layout.seconds = 180;
    layout.audioTracks = 1;
    layout.trackLanguages = 1;
    layout.records = 20;
    layout.recordLanguages = 2;
    layout.icons = 1;
    layout.largestIcon = 160;  // 25,600 pixels: above the smallest icon the library shows
    layout.mediaDataBytes = 64u << 20;
    return layout;
}

// The large movie's sparse media data runs to 4 GiB: a 32-bit off_t would cut it short.
static_assert(sizeof(off_t) == 8, "build with a 64-bit off_t (_FILE_OFFSET_BITS=64)");

bool WriteBenchFile(const BenchFileSpec& layout, const std::string& path) {
    const std::vector<TrackPlan> plans = PlanTracks(layout);
    const std::vector<ByteVector> icons = Icons(layout);
    // The chunk offsets do not change the size of the headers: lay them out once to learn
    // where the media data starts, then again with the true offsets.
    const uint64_t headerBytes = Headers(layout, plans, icons, 0).Size();
    // The 8 is the mdat header, a 32-bit size and a fourcc, which lies between these headers and
    // the first sample.
    const TarnWriter headers = Headers(layout, plans, icons, headerBytes + 8);

    uint64_t media = 8;
    for (const TrackPlan& plan : plans) media += MediaBytes(plan);
    // mediaDataBytes is a minimum: with 0 the atom is just large enough for its header and the
    // samples.
    const uint64_t mdatSize = std::max<uint64_t>(media, layout.mediaDataBytes);
    if (mdatSize > 0xFFFFFFFFull) return false;  // the most a 32-bit size field can say
    TarnWriter mdat;
    mdat.U32(static_cast<uint32_t>(mdatSize)).Fourcc("mdat");

    // Earlier content is dropped, and a failure from here on leaves an incomplete file at `path`.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = headers.WriteTo(fd) && mdat.WriteTo(fd);
    // The added range reads as zeros, so the samples have valid offsets though nothing was written
    // there.
    ok = ok && ftruncate(fd, static_cast<off_t>(headers.Size() + mdatSize)) == 0;
    // close comes first in the expression, so that the descriptor is released even after a failed
    // step and its own error counts too.
    return close(fd) == 0 && ok;
}

}  // namespace bench
}  // namespace TARN
