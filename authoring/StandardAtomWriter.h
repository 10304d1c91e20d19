// Writers for the standard atoms on top of TarnWriter: moov with mvhd, trak down to stsd, the
// mp4a entry with its esds and audio configuration, mvex with mehd, and mfra with tfra. Each
// writes a well-formed atom from a struct whose defaults make a valid file; a fixture states the
// few fields that matter.
//
//   TarnFileSpec file;
//   file.movie.tracks = {AudioTrack(1, "fra"), VideoTrack(2)};
//   file.movie.tracks[0].audio[0].esds->decoderSpecificInfo = AudioSpecificConfigWithPce();
//   file.mtsd = std::vector<ByteVector>{png};
//   TarnWriter w = TarnFileBytes(file);  // ftyp, PROF, moov, MTSD
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "authoring/TarnAtomWriter.h"
#include "authoring/TarnWriter.h"

namespace TARN {

// Audio configuration

// The GASpecificConfig flags and program_config_element that follow a channel configuration
// of 0. The defaults describe 5.1: one front single channel element, one front and one back
// channel pair element, one LFE element; the element counts come from the lists.
struct ProgramConfig {
    uint8_t frameLengthFlag = 0;
    uint8_t dependsOnCoreCoder = 0;
    uint8_t extensionFlag = 0;
    uint8_t elementInstanceTag = 0;
    uint8_t objectType = 1;
    uint8_t samplingFrequencyIndex = 3;
    std::vector<bool> frontIsCpe{false, true};
    std::vector<bool> sideIsCpe;
    std::vector<bool> backIsCpe{true};
    uint8_t lfeElements = 1;
    uint8_t assocDataElements = 0;
    uint8_t validCcElements = 0;
    bool monoMixdown = false;
    bool stereoMixdown = false;
    std::optional<uint8_t> matrixMixdownIdx;  // present when set
};

// An AudioSpecificConfig; index 15 is followed by an explicit frequency of 48000.
ByteVector AudioSpecificConfig(uint8_t objectType, uint8_t frequencyIndex,
                               uint8_t channelConfiguration);
// Channel configuration 0 followed by `pce`.
ByteVector AudioSpecificConfigWithPce(const ProgramConfig& pce = {}, uint8_t objectType = 2,
                                      uint8_t frequencyIndex = 3);

// esds

enum class OcrField {
    kNone,           // OCRstreamFlag clear
    kWithId,         // OCRstreamFlag and a 2-byte OCR_ES_Id
    kFlagWithoutId,  // OCRstreamFlag set, the id missing
};

struct EsdsSpec {
    uint32_t versionAndFlags = 0;
    uint16_t esId = 1;
    std::optional<uint16_t> dependsOnEsId;  // streamDependenceFlag
    std::optional<ByteVector> url;          // URL_Flag, at most 255 bytes
    OcrField ocr = OcrField::kNone;
    uint8_t objectTypeIndication = 0x40;
    // The DecoderSpecificInfo payload; none gives a DecoderConfigDescriptor of 13 bytes.
    std::optional<ByteVector> decoderSpecificInfo = ByteVector{0x12, 0x10};
    ByteVector afterDecoderConfig{0x06, 0x01, 0x02};  // an SLConfigDescriptor
    size_t sizeFieldBytes = 1;                        // each descriptor size in 1 to 4 bytes
    std::optional<uint32_t> declaredEsSize;           // overrides the ES_Descriptor's size
};

// The ES_Descriptor bytes that follow the version-and-flags word.
ByteVector EsDescriptorBytes(const EsdsSpec& plan);
TarnWriter& WriteEsds(TarnWriter& w, const EsdsSpec& plan);

struct Mp4aSpec {
    uint16_t channelCount = 2;
    std::optional<EsdsSpec> esds = EsdsSpec{};
    ByteVector otherChildren;  // after the esds, such as a bitrate atom
    // QuickTime sound description version: 1 adds the four packet fields, 2 the record that
    // carries `version2Channels`.
    uint16_t soundVersion = 0;
    uint32_t version2Channels = 0;
    // The esds inside a "wave" atom (frma, mp4a, esds, terminator), as QuickTime writes it.
    bool esdsInWave = false;
};

TarnWriter& WriteMp4aEntry(TarnWriter& w, const Mp4aSpec& plan);

// Tracks

struct TrackSpec {
    std::string handler = "soun";  // "vide", "soun", "GRAP", ...
    std::string handlerName;       // written as UTF-16BE; no name bytes when empty
    std::string language = "und";
    bool enabled = true;
    uint32_t trackId = 1;
    uint8_t version = 0;    // of tkhd and mdhd
    uint64_t duration = 0;  // tkhd, in movie timescale units
    uint32_t width = 0;     // 16.16
    uint32_t height = 0;    // 16.16
    uint32_t mediaTimescale = 48000;
    uint64_t mediaDuration = 0;
    std::vector<ByteVector> otherSampleEntries;  // whole atoms, before the audio entries
    std::vector<Mp4aSpec> audio;
    std::optional<UserMetadata> usmt;  // a track USMT, after mdia
    ByteVector sampleTables;           // whole atoms after stsd in stbl; none: an empty stts
    bool dataReference = false;        // a dinf with a self-contained dref in minf
    ByteVector extraChildren;          // whole atoms, last in the trak
};

TrackSpec AudioTrack(uint32_t trackId, const std::string& language = "und",
                     const Mp4aSpec& audio = {});
// A track with one "mp4v" sample entry, which the parser skips.
TrackSpec VideoTrack(uint32_t trackId, const std::string& language = "und");

// A visual sample entry ("mp4v", "avc1", ...) with its size and the usual resolution, frame
// count and depth, then `children` (whole atoms, such as a pasp).
ByteVector VisualSampleEntry(const char* type, uint16_t width, uint16_t height,
                             const ByteVector& children = {});
// An audio sample entry without an esds, for codings other than mp4a ("sowt", ...).
ByteVector PlainAudioSampleEntry(const char* type, uint16_t channels, uint32_t sampleRate);
// The sample tables of a track without samples: stts, stsc, stsz and stco, all empty.
ByteVector EmptySampleTables();
// Makes a track one that general MP4 readers open: a sample entry for its handler when it has
// none (mp4v for video, sowt for audio, mp4s otherwise), a data reference and empty sample
// tables. None of these is an mp4a entry, so what the library reads of the track is unchanged.
void CompleteSampleDescriptions(TrackSpec* track);

TarnWriter& WriteTkhd(TarnWriter& w, const TrackSpec& plan);
TarnWriter& WriteMdhd(TarnWriter& w, const TrackSpec& plan);
TarnWriter& WriteHdlr(TarnWriter& w, const std::string& handler, const ByteVector& name);
TarnWriter& WriteStsd(TarnWriter& w, const TrackSpec& plan);
TarnWriter& WriteTrak(TarnWriter& w, const TrackSpec& plan);

// Movie

struct MehdSpec {
    uint8_t version = 0;
    uint64_t fragmentDuration = 0;  // 4 bytes for version 0, 8 for version 1
};

struct MvexSpec {
    std::optional<MehdSpec> mehd;        // written before a track-extends atom
    uint32_t defaultSampleDuration = 0;  // of the track-extends atom, for track 1
};

struct MovieSpec {
    uint8_t version = 0;  // of mvhd
    uint32_t timescale = 1000;
    uint64_t duration = 0;
    uint64_t creationTime = 0;
    uint64_t modificationTime = 0;
    uint32_t nextTrackId = 0;  // 0: one past the largest track ID
    std::vector<TrackSpec> tracks{AudioTrack(1)};
    std::optional<UserMetadata> usmt;  // after the tracks
    std::optional<MvexSpec> mvex;
    ByteVector extraChildren;  // whole atoms, last in the moov
};

TarnWriter& WriteMvhd(TarnWriter& w, const MovieSpec& plan);
TarnWriter& WriteMehd(TarnWriter& w, const MehdSpec& plan);
TarnWriter& WriteMoov(TarnWriter& w, const MovieSpec& plan);

// Fragment random access

// The sample a random-access entry names: its moof and the numbers, from 1, of its traf, trun
// and sample.
struct FragmentSample {
    uint64_t moofOffset = 0;
    uint32_t traf = 1;
    uint32_t trun = 1;
    uint32_t sample = 1;
};

struct TfraSpec {
    uint8_t version = 1;
    uint32_t trackId = 1;
    uint32_t lengthSizes = 0;  // the 2-bit traf, trun and sample number sizes, bits 5-0
    std::vector<uint64_t> times;
    std::optional<uint32_t> entryCount;   // default: times.size()
    std::vector<FragmentSample> samples;  // per entry; an entry without one names offset 0
};

TfraSpec Tfra(uint32_t trackId, const std::vector<uint64_t>& times, uint8_t version = 1,
              uint32_t lengthSizes = 0);
TarnWriter& WriteTfra(TarnWriter& w, const TfraSpec& plan);
// The tfra atoms, then the random access offset atom.
TarnWriter& WriteMfra(TarnWriter& w, const std::vector<TfraSpec>& tfras);

// Whole files

struct TarnFileSpec {
    std::string brand = "isom";  // the major brand of ftyp ("QTRB": the protected variant)
    MovieSpec movie;
    ProfContents prof;
    std::optional<std::vector<ByteVector>> mtsd;  // MTSD samples
    std::optional<std::vector<TfraSpec>> mfra;
};

// ftyp, PROF, moov, then MTSD and mfra when present.
TarnWriter& WriteTarnFile(TarnWriter& w, const TarnFileSpec& plan);
TarnWriter TarnFileBytes(const TarnFileSpec& plan = {});
// ftyp, PROF, and a moov holding exactly `children`, for fixtures that break a movie child.
TarnWriter TarnFileWithMoovPayload(const TarnWriter& children);

// A copy of a single whole atom with its payload cut or zero-padded to `payloadSize` bytes and
// its size field to match.
TarnWriter WithPayloadSize(const TarnWriter& atom, uint32_t payloadSize);

}  // namespace TARN
