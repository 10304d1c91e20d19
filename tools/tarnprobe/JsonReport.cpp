#include "tools/tarnprobe/JsonReport.h"

#include <unordered_map>
#include <utility>

#include "tools/common/Utf16.h"

#ifndef TARN_VERSION
#define TARN_VERSION "0.0.0"
#endif

namespace tarnprobe {

namespace {

using Json = nlohmann::ordered_json;

// The version of the report's layout (docs/json.md): it grows when a field changes meaning or
// goes away; fields may be added without it.
constexpr int kSchemaVersion = 1;

template <typename T>
Json OrNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json Records(const std::vector<Record>& records) {
    Json list = Json::array();
    for (const Record* r : RecordsByType(records)) {
        Json record = Json::object();
        record["type"] = r->type;
        record["item"] = r->item;
        record["language"] = r->language;
        record["encoding"] = r->encoding;
        record["kind"] = KindName(r->kind);
        if (r->kind == RecordKind::kText) {
            record["text"] = r->text;
        } else if (r->kind == RecordKind::kBinary) {
            record["hex"] = tarntools::Hex(r->value.data(), r->value.size());
        }
        list.push_back(std::move(record));
    }
    return list;
}

Json Chapters(const std::vector<ChapterSet>& chapters) {
    Json sets = Json::array();
    for (const ChapterSet& set : chapters) {
        sets.push_back({{"value1", set.value1}, {"value2", set.value2}, {"points", set.points}});
    }
    return {{"sets", sets}};
}

Json ProfileJson(const Profile& p) {
    Json profile = Json::object();
    profile["version"] = p.version;
    profile["flags"] = p.flags;
    profile["fprf"] = OrNull(p.fprf);
    Json aprfs = Json::array();
    for (const auto& values : p.aprfs) aprfs.push_back({{"values", values}});
    profile["aprfs"] = aprfs;
    Json vprfs = Json::array();
    for (const Vprf& v : p.vprfs) {
        vprfs.push_back({
            {"id", v.id},
            {"width", v.width},
            {"height", v.height},
            {"pixel_aspect_ratio",
             std::to_string(v.parHorizontal) + ":" + std::to_string(v.parVertical)},
            {"values", v.values},
        });
    }
    profile["vprfs"] = vprfs;
    return profile;
}

Json Artworks(const std::vector<ArtworkRecord>& records) {
    Json list = Json::array();
    for (const ArtworkRecord& r : records) {
        Json record = {{"item", r.item}, {"language", r.language}};
        record["selection_flag"] = OrNull(r.selectionFlag);
        Json artworks = Json::array();
        for (const Artwork& art : r.artworks) {
            Json entry = {{"size", art.size}, {"format", art.format.name}};
            if (art.format.hasSize) {
                entry["width"] = art.format.width;
                entry["height"] = art.format.height;
            }
            if (!art.writtenTo.empty()) entry["written_to"] = art.writtenTo;
            artworks.push_back(std::move(entry));
        }
        record["artworks"] = artworks;
        list.push_back(std::move(record));
    }
    return list;
}

Json MovieJson(const Movie& m) {
    Json movie = Json::object();
    movie["duration"] = OrNull(m.duration);
    movie["timescale"] = OrNull(m.timescale);
    movie["creation_time"] = OrNull(m.creationTime);
    movie["profile"] = m.profile ? ProfileJson(*m.profile) : Json(nullptr);
    movie["metadata"] = Records(m.records);
    Json definitions = Json::array();
    for (const Definition& d : m.definitions) {
        definitions.push_back({{"type", d.type},
                               {"language", OrNull(d.language)},
                               {"description", OrNull(d.description)}});
    }
    movie["user_defined_types"] = definitions;
    movie["chapters"] = m.chapters ? Chapters(*m.chapters) : Json(nullptr);
    movie["icons"] = Artworks(m.icons);
    movie["wallpapers"] = Artworks(m.wallpapers);
    return movie;
}

Json TrackJson(const Track& t) {
    Json track = {{"index", t.index}, {"file_index", t.fileIndex}};
    track["track_id"] = OrNull(t.trackId);
    track["type"] = TrackTypeName(t.type);
    track["handler"] = t.handler;
    track["language"] = OrNull(t.language);
    track["property_kind"] = OrNull(t.propertyKind);
    if (t.channels) track["channels"] = *t.channels;
    track["metadata"] = Records(t.records);
    return track;
}

}  // namespace

const char* KindName(RecordKind kind) {
    switch (kind) {
        case RecordKind::kText:
            return "text";
        case RecordKind::kBinary:
            return "binary";
        case RecordKind::kTrackProperty:
            return "track_property";
        case RecordKind::kChapterIndex:
            return "chapter_index";
        case RecordKind::kArtwork:
            return "artwork";
        case RecordKind::kNone:
            break;
    }
    return "none";
}

const char* TrackTypeName(TrackType type) {
    switch (type) {
        case TrackType::kVideo:
            return "video";
        case TrackType::kAudio:
            return "audio";
        case TrackType::kGraphics:
            return "graphics";
        case TrackType::kOther:
            break;
    }
    return "other";
}

std::vector<const Record*> RecordsByType(const std::vector<Record>& records) {
    std::vector<std::pair<uint32_t, std::vector<const Record*>>> groups;
    std::unordered_map<uint32_t, size_t> groupOf;
    for (const Record& record : records) {
        const auto found = groupOf.emplace(record.type, groups.size());
        if (found.second) groups.emplace_back(record.type, std::vector<const Record*>());
        groups[found.first->second].second.push_back(&record);
    }
    std::vector<const Record*> ordered;
    ordered.reserve(records.size());
    for (const auto& group : groups) {
        ordered.insert(ordered.end(), group.second.begin(), group.second.end());
    }
    return ordered;
}

Json ReportJson(const Report& r) {
    Json report = Json::object();
    report["schema_version"] = kSchemaVersion;
    report["tool_version"] = TARN_VERSION;
    report["file"] = r.file;
    report["accepted"] = r.accepted;
    if (!r.error.empty()) report["error"] = r.error;
    if (r.result) {
        report["result"] = {{"code", OrNull(r.result->code)},
                            {"name", r.result->name},
                            {"description", r.result->description}};
    }
    if (r.hasKeys) {
        Json keys = Json::object();
        for (const auto& [key, value] : r.keys) keys[key.name] = OrNull(value);
        report["keys"] = keys;
    }
    if (!r.read || r.keysOnly) return report;
    if (r.accepted && r.movie) {
        report["movie"] = MovieJson(*r.movie);
        Json tracks = Json::array();
        for (const Track& t : r.tracks) tracks.push_back(TrackJson(t));
        report["tracks"] = tracks;
        const DefaultTracks d = r.defaultTracks.value_or(DefaultTracks{});
        report["default_tracks"] = {{"audio", OrNull(d.audio)}, {"graphics", OrNull(d.graphics)}};
    }
    if (!r.iconWrittenTo.empty()) report["icon_written_to"] = r.iconWrittenTo;
    if (!r.problems.empty()) report["problems"] = r.problems;
    Json lines = Json::array();
    for (const LogLine& line : r.log) {
        lines.push_back({{"priority", line.priority}, {"tag", line.tag}, {"text", line.text}});
    }
    report["log"] = lines;
    return report;
}

std::string DumpJson(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tarnprobe
