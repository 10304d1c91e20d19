/*
 * Walks a report model depth first and turns it into calls on a sink, so the layout is decided
 * here and the output form by the sink. WriteReport drives the walk; the helpers above it each
 * emit one complete value, and a caller that needs a named member calls Key first. Field joins the
 * two steps for simple values, with Value picking the sink call from the C++ type at compile time.
 * The walk keeps no state of its own, so member order in the output is simply the order of the
 * calls.
 */
#include "tools/tarnprobe/JsonReport.h"

#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "tools/common/Utf16.h"
#include "tools/tarnprobe/JsonText.h"

#ifndef TARN_VERSION
// Fallback for a build that does not define the version itself.
#define TARN_VERSION "0.0.0"
#endif

namespace tarnprobe {

namespace {

// The version of the report's layout (docs/json.md): it grows when a field changes meaning or
// goes away; fields may be added without it.
constexpr int kSchemaVersion = 1;

// Lets Value recognise an optional of whatever type it holds; is_same_v could match just one exact
// type.
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Picks the sink call by the static type of the value. What matches no earlier branch must convert
// to a string view, as std::string, const char* and string literals do; another type fails to
// compile instead of being written wrongly.
template <typename T>
void Value(ReportSink* sink, const T& value) {
    // Must come before the integral test: bool is an integral type too, and would otherwise be
    // written as 0 or 1.
    if constexpr (std::is_same_v<T, bool>) {
        sink->Bool(value);
    } else if constexpr (std::is_integral_v<T>) {
        sink->Integer(static_cast<int64_t>(value));
    } else if constexpr (IsOptional<T>::value) {
        // Unwraps one level and dispatches again on the inner type, so an optional vector or
        // string needs no branch of its own. An empty optional still gives a value, null, because
        // its key has already been written.
        if (value) {
            Value(sink, *value);
        } else {
            sink->Null();
        }
    } else if constexpr (std::is_same_v<T, std::vector<uint32_t>>) {
        sink->BeginArray();
        for (const uint32_t number : value) sink->Integer(number);
        sink->EndArray();
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        sink->BeginArray();
        for (const std::string& text : value) sink->String(text);
        sink->EndArray();
    } else {
        sink->String(value);
    }
}

template <typename T>
void Field(ReportSink* sink, std::string_view name, const T& value) {
    sink->Key(name);
    Value(sink, value);
}

// Writes the records grouped by type rather than in file order. The payload member depends on the
// kind: "text" for text, "hex" for binary, and neither for the other kinds, which show up by their
// "kind" alone.
void Records(ReportSink* sink, const std::vector<Record>& records) {
    sink->BeginArray();
    for (const Record* r : RecordsByType(records)) {
        sink->BeginObject();
        Field(sink, "type", r->type);
        Field(sink, "item", r->item);
        Field(sink, "language", r->language);
        Field(sink, "encoding", r->encoding);
        Field(sink, "kind", KindName(r->kind));
        if (r->kind == RecordKind::kText) {
            Field(sink, "text", r->text);
        } else if (r->kind == RecordKind::kBinary) {
            Field(sink, "hex", tarntools::Hex(r->value.data(), r->value.size()));
        }
        sink->EndObject();
    }
    sink->EndArray();
}

// The list is wrapped in an object under "sets", so an empty list gives {"sets": []}, distinct
// from the null that MovieObject writes when there are no chapters.
void Chapters(ReportSink* sink, const std::vector<ChapterSet>& chapters) {
    sink->BeginObject();
    sink->Key("sets");
    sink->BeginArray();
    for (const ChapterSet& set : chapters) {
        sink->BeginObject();
        Field(sink, "value1", set.value1);
        Field(sink, "value2", set.value2);
        Field(sink, "points", set.points);
        sink->EndObject();
    }
    sink->EndArray();
    sink->EndObject();
}

void ProfileObject(ReportSink* sink, const Profile& p) {
    sink->BeginObject();
    Field(sink, "version", p.version);
    Field(sink, "flags", p.flags);
    Field(sink, "fprf", p.fprf);
    sink->Key("aprfs");
    sink->BeginArray();
    // Each entry is a bare list of values in the model; the object around it gives it the same
    // "values" member as the vprfs have.
    for (const auto& values : p.aprfs) {
        sink->BeginObject();
        Field(sink, "values", values);
        sink->EndObject();
    }
    sink->EndArray();
    sink->Key("vprfs");
    sink->BeginArray();
    for (const Vprf& v : p.vprfs) {
        sink->BeginObject();
        Field(sink, "id", v.id);
        Field(sink, "width", v.width);
        Field(sink, "height", v.height);
        // One string, so 16 and 11 become "16:11"; the manifest writes the same pair as an array
        // of two numbers.
        Field(sink, "pixel_aspect_ratio",
              std::to_string(v.parHorizontal) + ":" + std::to_string(v.parVertical));
        Field(sink, "values", v.values);
        sink->EndObject();
    }
    sink->EndArray();
    sink->EndObject();
}

void Artworks(ReportSink* sink, const std::vector<ArtworkRecord>& records) {
    sink->BeginArray();
    for (const ArtworkRecord& r : records) {
        sink->BeginObject();
        Field(sink, "item", r.item);
        Field(sink, "language", r.language);
        Field(sink, "selection_flag", r.selectionFlag);
        sink->Key("artworks");
        sink->BeginArray();
        for (const Artwork& art : r.artworks) {
            sink->BeginObject();
            Field(sink, "size", art.size);
            Field(sink, "format", art.format.name);
            // Width and height are left out when the format has no size, rather than written as
            // null or 0.
            if (art.format.hasSize) {
                Field(sink, "width", art.format.width);
                Field(sink, "height", art.format.height);
            }
            if (!art.writtenTo.empty()) Field(sink, "written_to", art.writtenTo);
            sink->EndObject();
        }
        sink->EndArray();
        sink->EndObject();
    }
    sink->EndArray();
}

// Profile and chapters are written as null when absent, and the lists as [] when empty, so a
// reader finds the same members in every movie object.
void MovieObject(ReportSink* sink, const Movie& m) {
    sink->BeginObject();
    Field(sink, "duration", m.duration);
    Field(sink, "timescale", m.timescale);
    Field(sink, "creation_time", m.creationTime);
    sink->Key("profile");
    if (m.profile) {
        ProfileObject(sink, *m.profile);
    } else {
        sink->Null();
    }
    sink->Key("metadata");
    Records(sink, m.records);
    sink->Key("user_defined_types");
    sink->BeginArray();
    for (const Definition& d : m.definitions) {
        sink->BeginObject();
        Field(sink, "type", d.type);
        Field(sink, "language", d.language);
        Field(sink, "description", d.description);
        sink->EndObject();
    }
    sink->EndArray();
    sink->Key("chapters");
    if (m.chapters) {
        Chapters(sink, *m.chapters);
    } else {
        sink->Null();
    }
    sink->Key("icons");
    Artworks(sink, m.icons);
    sink->Key("wallpapers");
    Artworks(sink, m.wallpapers);
    sink->EndObject();
}

void TrackObject(ReportSink* sink, const Track& t) {
    sink->BeginObject();
    Field(sink, "index", t.index);
    Field(sink, "file_index", t.fileIndex);
    Field(sink, "track_id", t.trackId);
    Field(sink, "type", TrackTypeName(t.type));
    Field(sink, "handler", t.handler);
    Field(sink, "language", t.language);
    Field(sink, "property_kind", t.propertyKind);
    // Unlike an empty optional passed to Field, which gives null, an absent channel count leaves
    // the member out.
    if (t.channels) Field(sink, "channels", *t.channels);
    sink->Key("metadata");
    Records(sink, t.records);
    sink->EndObject();
}

// The keys by name. A name asked for twice is one member, in the place of its first asking.
void Keys(ReportSink* sink,
          const std::vector<std::pair<KeyName, std::optional<std::string>>>& keys) {
    sink->BeginObject();
    // The value comes from the last asking, though the place is that of the first: a=1, b=2, a=3
    // gives a=3, then b=2. Writing each pair as it comes would repeat a member name within one
    // object. The nested scans are quadratic in the number of keys asked for.
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string& name = keys[i].first.name;
        bool earlier = false;
        for (size_t j = 0; j < i && !earlier; ++j) earlier = keys[j].first.name == name;
        if (earlier) continue;
        size_t last = i;
        for (size_t j = i + 1; j < keys.size(); ++j) {
            if (keys[j].first.name == name) last = j;
        }
        Field(sink, name, keys[last].second);
    }
    sink->EndObject();
}

}  // namespace

// There is no default case, so a compiler that checks switches over enums can report a new
// enumerator left out here. The return after the switch serves kNone and any value outside the
// enum.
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

// Groups in one pass: the map gives each type its index in `groups`, which keeps the order of
// first appearance that an unordered map would lose. Types 1, 3, 1 give the groups {1: first,
// third} and {3: second}. The returned pointers point into `records`, so that vector must outlive
// them and must not be resized meanwhile.
std::vector<const Record*> RecordsByType(const std::vector<Record>& records) {
    std::vector<std::pair<uint32_t, std::vector<const Record*>>> groups;
    std::unordered_map<uint32_t, size_t> groupOf;
    for (const Record& record : records) {
        // The emplace inserts only for a new type, and then the current group count is the index
        // of the group appended next; for a known type it returns the existing index.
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

void WriteReport(const Report& r, ReportSink* sink) {
    sink->BeginObject();
    Field(sink, "schema_version", kSchemaVersion);
    Field(sink, "tool_version", TARN_VERSION);
    Field(sink, "file", r.file);
    Field(sink, "accepted", r.accepted);
    if (!r.error.empty()) Field(sink, "error", r.error);
    if (r.result) {
        sink->Key("result");
        sink->BeginObject();
        Field(sink, "code", r.result->code);
        Field(sink, "name", r.result->name);
        Field(sink, "description", r.result->description);
        sink->EndObject();
    }
    // A flag of its own rather than a test for an empty list, so that a report with the flag set
    // and no keys still gets "keys": {}.
    if (r.hasKeys) {
        sink->Key("keys");
        Keys(sink, r.keys);
    }
    // A report that was not read, or was asked only for keys, ends here without even a log. The
    // object has to be closed on this path as well, or the sink is left with an open level.
    if (!r.read || r.keysOnly) {
        sink->EndObject();
        return;
    }
    if (r.accepted && r.movie) {
        sink->Key("movie");
        MovieObject(sink, *r.movie);
        sink->Key("tracks");
        sink->BeginArray();
        for (const Track& t : r.tracks) TrackObject(sink, t);
        sink->EndArray();
        // Without default tracks the member is still written, from a default-constructed
        // DefaultTracks.
        const DefaultTracks d = r.defaultTracks.value_or(DefaultTracks{});
        sink->Key("default_tracks");
        sink->BeginObject();
        Field(sink, "audio", d.audio);
        Field(sink, "graphics", d.graphics);
        sink->EndObject();
    }
    if (!r.iconWrittenTo.empty()) Field(sink, "icon_written_to", r.iconWrittenTo);
    if (!r.problems.empty()) Field(sink, "problems", r.problems);
    // Written even when empty, unlike "problems" above.
    sink->Key("log");
    sink->BeginArray();
    for (const LogLine& line : r.log) {
        sink->BeginObject();
        Field(sink, "priority", line.priority);
        Field(sink, "tag", line.tag);
        Field(sink, "text", line.text);
        sink->EndObject();
    }
    sink->EndArray();
    sink->EndObject();
}

// Appends to `*out` without clearing it, so the caller may put text before the report. The
// writer's nesting state lives only for this call.
void AppendReportJson(const Report& report, int indent, std::string* out) {
    JsonText text(indent, out);
    WriteReport(report, &text);
}

std::string DumpJson(const nlohmann::ordered_json& value, int indent) {
    return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tarnprobe
