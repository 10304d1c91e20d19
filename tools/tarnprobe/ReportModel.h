// What tarnprobe reports of one file, as plain typed values: gathered once from the library's
// answers (tools/tarnprobe/Probe.h) and rendered by every writer (text, JSON, JSON Lines, CSV,
// manifest) and by the Python module. Nothing here refers to the library's tree or to JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/tarnprobe/StandardKeys.h"

namespace tarnprobe {

// What the library made of a record's value.
enum class RecordKind { kText, kBinary, kTrackProperty, kChapterIndex, kArtwork, kNone };

struct ChapterSet {
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    std::vector<uint32_t> points;
};

struct ArtworkReference {
    uint32_t id = 0;            // the sample index it names
    uint32_t sampleNumber = 0;  // from 1
};

// One metadata record of the movie or of a track.
struct Record {
    uint32_t type = 0;
    uint32_t item = 0;            // its rank among the records of its type, from 0
    std::string language;         // the three characters of its packed language
    uint16_t packedLanguage = 0;  // bits 14 to 0 of the language word
    bool languageFlag = false;    // bit 15 of the language word
    uint16_t encoding = 0;
    RecordKind kind = RecordKind::kNone;
    std::string text;               // kText: in UTF-8
    std::vector<uint8_t> value;     // kText and kBinary: the value's bytes as stored
    std::optional<int64_t> number;  // a number the library stored as text
    uint32_t propertyKind = 0;      // kTrackProperty
    uint8_t propertyExtra1 = 0;
    uint16_t propertyExtra2 = 0;
    std::vector<ChapterSet> chapters;  // kChapterIndex
    uint32_t selectionFlag = 0;        // kArtwork
    std::vector<ArtworkReference> references;
    // kArtwork, when asked for: the bytes of the artworks it names, as the library reads them;
    // absent when the library reads none of them.
    std::optional<std::vector<std::vector<uint8_t>>> artworkBytes;
};

struct Definition {
    uint32_t type = 0;
    std::optional<std::string> language;     // as the definitions query lists them
    std::optional<std::string> description;  // in UTF-8
    uint16_t packedLanguage = 0;
    bool languageFlag = false;
    uint16_t encoding = 0;
    std::vector<uint8_t> descriptionBytes;  // UTF-16BE as stored
};

struct ArtworkFormat {
    const char* name = "unknown";  // "png", "jpeg", "gif", "bmp" or "unknown"
    const char* extension = ".bin";
    bool hasSize = false;  // width and height known (PNG)
    uint32_t width = 0;
    uint32_t height = 0;
};

struct Artwork {
    uint32_t size = 0;
    ArtworkFormat format;
    std::vector<uint8_t> bytes;  // kept only when they are to be written
    std::string writtenTo;       // where --extract-artworks wrote it
};

// An icon or wallpaper record and what the library reads of it.
struct ArtworkRecord {
    uint32_t item = 0;
    std::string language;
    std::optional<uint32_t> selectionFlag;
    std::vector<Artwork> artworks;
};

// The MTSM atom: the sample index that artwork references name, and its table of byte ranges
// of the MTSD atom.
struct Sample {
    uint32_t value = 0;
    uint32_t offset = 0;  // from the MTSD atom's first byte
    uint32_t size = 0;
};

struct SampleIndex {
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t id = 0;
    std::vector<Sample> samples;
};

struct Vprf {
    uint32_t id = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t parHorizontal = 0;
    uint32_t parVertical = 0;
    std::vector<uint32_t> values;  // seven
};

struct Profile {
    uint32_t version = 0;
    uint32_t flags = 0;
    std::optional<uint32_t> fprf;
    std::vector<std::vector<uint32_t>> aprfs;  // eight values each
    std::vector<Vprf> vprfs;
};

// The movie header as it stands, for the manifest.
struct MovieHeader {
    uint8_t version = 0;
    uint64_t creationTime = 0;
    uint32_t timescale = 0;
    uint64_t duration = 0;
};

struct Movie {
    std::optional<int64_t> duration;  // with its timescale, as the library answers them
    std::optional<uint32_t> timescale;
    std::optional<uint32_t> creationTime;
    std::optional<Profile> profile;
    std::vector<Record> records;  // in file order
    std::vector<Definition> definitions;
    std::optional<std::vector<ChapterSet>> chapters;  // the chapter index query's answer
    std::vector<ArtworkRecord> icons;
    std::vector<ArtworkRecord> wallpapers;
    std::optional<MovieHeader> header;
    std::optional<SampleIndex> sampleIndex;
    std::string brand;  // the ftyp major brand, or empty
};

// The track's own headers, for the manifest.
struct TrackHeaders {
    std::optional<uint32_t> trackId;  // tkhd
    std::optional<bool> enabled;
    uint32_t width = 0;  // whole pixels
    uint32_t height = 0;
    std::optional<std::string> language;  // mdhd, as the library reads it
    std::optional<uint32_t> timescale;
    std::optional<uint64_t> duration;
};

enum class TrackType { kVideo, kAudio, kGraphics, kOther };

struct Track {
    uint32_t index = 0;               // visible
    int fileIndex = 0;                // from 1
    std::optional<uint32_t> trackId;  // from the track property
    TrackType type = TrackType::kOther;
    std::string handler;
    std::optional<std::string> language;  // from the track property
    std::optional<uint32_t> propertyKind;
    std::optional<uint32_t> channels;
    std::vector<Record> records;  // in file order
    std::vector<Definition> definitions;
    std::optional<SampleIndex> sampleIndex;
    TrackHeaders headers;
};

struct Refusal {
    std::optional<int> code;  // null: the library could not read the data source
    std::string name;
    std::string description;
};

struct LogLine {
    int priority = 0;
    std::string tag;
    std::string text;
};

struct DefaultTracks {
    std::optional<int> audio;
    std::optional<int> graphics;
};

struct Report {
    std::string file;
    bool accepted = false;
    std::string error;  // not read: why
    bool read = false;  // given to the library
    std::optional<Refusal> result;
    bool keysOnly = false;  // --key: the report holds only the keys
    std::vector<std::pair<KeyName, std::optional<std::string>>> keys;
    bool hasKeys = false;
    // Accepted files, and (for a starter manifest) a movie the library refused for want of
    // its Tarn atoms.
    std::optional<Movie> movie;
    std::vector<Track> tracks;
    bool starter = false;  // `movie` and `tracks` come from a movie without Tarn atoms
    std::optional<DefaultTracks> defaultTracks;
    std::string iconWrittenTo;
    std::vector<std::string> problems;
    std::vector<LogLine> log;
};

}  // namespace tarnprobe
