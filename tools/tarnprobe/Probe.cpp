/*
 * Probes one file and gathers what the library says about it in a JSON report. ProbeFile checks
 * the path, opens it through OpenSource, and then either explains the refusal or fills in the
 * movie, tracks and default tracks. Values come from two places: the retriever's extract calls and
 * the parsed tree it holds, whose records are grouped by type so that a record's rank can serve as
 * the item number in those calls. Trouble while writing artworks or the icon is collected as
 * problems and does not end the probe.
 */
#include "tools/tarnprobe/Probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "atoms/FormatConstants.h"
#include "atoms/ResultCodes.h"
#include "base/platform/VideoFrame.h"
#include "retriever/TarnFilteredMetadataRetriever.h"
#include "retriever/TarnMetadataRetrieverInterface.h"
#include "retriever/TreeLookups.h"
#include "tools/common/OutputFile.h"
#include "tools/common/Utf16.h"
#include "tools/tarnprobe/ArtworkFiles.h"
#include "tools/tarnprobe/ProbeLog.h"

#ifndef TARN_VERSION
// Used when the build does not define a version of its own.
#define TARN_VERSION "0.0.0"
#endif

namespace tarnprobe {

namespace {

using Json = nlohmann::ordered_json;
using TARN::ByteStream;
using TARN::KelList;
using TARN::LanguageISO6392T;
using TARN::StringUTF16BE;
using Retriever = TARN::TarnMetadataRetrieverInterface;

using Record = TARN::MtdtAtom::Metadata;

constexpr int kIconType = TARN::MetadataType::kIconImage;
constexpr int kWallpaperType = TARN::MetadataType::kWallpaper;

// A JSON string cannot be built from a null pointer, so a missing text has to be turned into null
// first.
Json TextOrNull(const char* text) { return text != nullptr ? Json(text) : Json(nullptr); }

std::string Utf8Of(const StringUTF16BE& text) {
    return tarntools::Utf16BeToUtf8(reinterpret_cast<const uint8_t*>(text.Ref()), text.Len());
}

// The text of each key; all null without a retriever.
Json Keys(Retriever* retriever, const std::vector<KeyName>& names) {
    // The object is an ordered one, so the keys appear in the order of `names`.
    Json keys = Json::object();
    for (const KeyName& key : names) {
        keys[key.name] =
            retriever != nullptr ? TextOrNull(retriever->extractMetadata(key.code)) : Json(nullptr);
    }
    return keys;
}

// Gives null when the file has no profile. A profile that lacks one of its lists gets an empty
// array for it, so readers can loop without a test.
Json Profile(Retriever* retriever) {
    TARN::UuidProfAtom* prof = retriever->extractTarnProfile();
    if (prof == nullptr) return nullptr;
    Json profile = Json::object();
    profile["version"] = prof->version;
    profile["flags"] = prof->flags;
    profile["fprf"] = prof->fprf != nullptr ? Json(prof->fprf->value) : Json(nullptr);
    Json aprfs = Json::array();
    for (unsigned i = 0; prof->aprfs != nullptr && i < prof->aprfs->Count(); ++i) {
        const auto* aprf = prof->aprfs->Get(i);
        // The pointer pair copies the eight words of the array; the video profiles below have
        // seven.
        aprfs.push_back({{"values", Json(std::vector<uint32_t>(aprf->values, aprf->values + 8))}});
    }
    profile["aprfs"] = aprfs;
    Json vprfs = Json::array();
    for (unsigned i = 0; prof->vprfs != nullptr && i < prof->vprfs->Count(); ++i) {
        const auto* vprf = prof->vprfs->Get(i);
        // Size and aspect ratio each pack two 16-bit halves in one word: 0x050002D0 is 1280 by
        // 720, and 0x00010001 becomes "1:1".
        vprfs.push_back({
            {"id", vprf->id},
            {"width", vprf->visualSize >> 16},
            {"height", vprf->visualSize & 0xFFFF},
            {"pixel_aspect_ratio", std::to_string(vprf->pixelAspectRatio >> 16) + ":" +
                                       std::to_string(vprf->pixelAspectRatio & 0xFFFF)},
            {"values", Json(std::vector<uint32_t>(vprf->values, vprf->values + 7))},
        });
    }
    profile["vprfs"] = vprfs;
    return profile;
}

// The records of one MTDT grouped by type: the types in order of first appearance, each
// group's records in file order, so that a record's place in its group is its rank.
using RecordGroups = std::vector<std::pair<uint32_t, std::vector<const Record*>>>;

// The groups hold pointers to the tree's records, not copies, so they must not outlive the tree. A
// missing MTDT or list gives no groups.
RecordGroups GroupByType(const TARN::MtdtAtom* mtdt) {
    RecordGroups groups;
    if (mtdt == nullptr || mtdt->metadataList == nullptr) return groups;
    std::unordered_map<uint32_t, size_t> groupOf;
    const auto* list = mtdt->metadataList;
    for (unsigned i = 0; i < list->Count(); ++i) {
        const Record* record = list->Get(i);
        // emplace adds the type with the index its group is about to get, or finds the earlier
        // entry. For types 1, 9, 1 the map holds 1 at 0 and 9 at 1, and the third record joins
        // group 0 with rank 1.
        const auto found = groupOf.emplace(record->type, groups.size());
        if (found.second) groups.emplace_back(record->type, std::vector<const Record*>());
        groups[found.first->second].second.push_back(record);
    }
    return groups;
}

// What a record's value is, by which of its parsed forms is present.
const char* KindOf(const Record& record) {
    // The order of the tests decides: if several forms are present, the first one tested names the
    // record. Records writes text or hex by its own test, so a record of another kind can carry
    // hex too.
    if (record.trackProperty != nullptr) return "track_property";
    if (record.chapterIndex != nullptr) return "chapter_index";
    if (record.metadataSample != nullptr) return "artwork";
    if (record.text != nullptr) return "text";
    if (record.binaryData != nullptr) return "binary";
    return "none";
}

// Every record of the movie (user-metadata index 0) or of a track, by type and rank.
Json Records(const RecordGroups& groups) {
    Json records = Json::array();
    for (const auto& [type, group] : groups) {
        for (size_t item = 0; item < group.size(); ++item) {
            const Record& r = *group[item];
            Json record = Json::object();
            record["type"] = type;
            // The rank starts again at 0 for each type, so type and item together identify a
            // record.
            record["item"] = item;
            record["language"] = r.language.code;
            record["encoding"] = r.encodingType;
            record["kind"] = KindOf(r);
            if (r.text != nullptr) {
                record["text"] = Utf8Of(*r.text);
            } else if (r.binaryData != nullptr) {
                record["hex"] = tarntools::Hex(r.binaryData, r.MetadataSize());
            }
            records.push_back(std::move(record));
        }
    }
    return records;
}

// The records of one type in a grouping, or none.
const std::vector<const Record*>& RecordsOfType(const RecordGroups& groups, uint32_t type) {
    // Static, because the function returns a reference and the empty list must still exist after
    // the return.
    static const std::vector<const Record*> kNone;
    for (const auto& group : groups) {
        if (group.first == type) return group.second;
    }
    return kNone;
}

Json UserDefinedTypes(Retriever* retriever, int trackIndex) {
    Json result = Json::array();
    KelList<uint32_t> types;
    KelList<LanguageISO6392T> languages;
    KelList<StringUTF16BE> descriptions;
    if (!retriever->extractTarnUserDefinedMetadataType(trackIndex, &types)) return result;
    // The results of these two calls are not looked at, because the loop compares each list's
    // length with its index. With three types and two languages, the third entry gets a null
    // language.
    retriever->extractTarnUserDefinedMetadataTypeLanguage(trackIndex, &languages);
    retriever->extractTarnUserDefinedMetadataTypeDescription(trackIndex, &descriptions);
    for (unsigned i = 0; i < types.Count(); ++i) {
        Json entry = {{"type", *types.Get(i)}};
        entry["language"] = i < languages.Count() ? Json(languages.Get(i)->code) : Json(nullptr);
        entry["description"] =
            i < descriptions.Count() ? Json(Utf8Of(*descriptions.Get(i))) : Json(nullptr);
        result.push_back(std::move(entry));
    }
    return result;
}

Json Chapters(Retriever* retriever) {
    TARN::MtdtAtom::Metadata::ChapterIndex* index = retriever->extractTarnChapterIndex();
    // Null means no chapter index, while an index without sets gives an object with an empty list.
    // ManifestReport.cpp relies on this when it asks whether chapters is an object.
    if (index == nullptr) return nullptr;
    Json sets = Json::array();
    for (unsigned i = 0; index->sets != nullptr && i < index->sets->Count(); ++i) {
        const auto* set = index->sets->Get(i);
        Json points = Json::array();
        for (unsigned k = 0; set->points != nullptr && k < set->points->Count(); ++k) {
            points.push_back(set->points->Get(k)->value);
        }
        sets.push_back({{"value1", set->value1}, {"value2", set->value2}, {"points", points}});
    }
    return {{"sets", sets}};
}

Json Artworks(Retriever* retriever, const RecordGroups& movieRecords, int type,
              const ProbeOptions& options, const std::string& path,
              const tarntools::FileIdentity& input, std::vector<std::string>* problems) {
    Json records = Json::array();
    const std::vector<const Record*>& group = RecordsOfType(movieRecords, type);
    for (size_t item = 0; item < group.size(); ++item) {
        // The rank comes from the tree's grouping but is used in the retriever's calls, so both
        // must number the records of a type alike, in file order from 0.
        const int rank = static_cast<int>(item);
        Json record = {{"item", item}, {"language", group[item]->language.code}};
        uint32_t flag = 0;
        record["selection_flag"] = retriever->extractTarnArtworkSelectionFlag(type, rank, &flag)
                                       ? Json(flag)
                                       : Json(nullptr);
        KelList<ByteStream> artworks;
        const int found = type == kIconType ? retriever->extractTarnIconImage(rank, &artworks)
                                            : retriever->extractTarnWallpaper(rank, &artworks);
        Json list = Json::array();
        // A failed extraction leaves the list empty; the record is reported all the same, with its
        // language and flag.
        for (unsigned i = 0; found && i < artworks.Count(); ++i) {
            const ByteStream* art = artworks.Get(i);
            const ArtworkFormat format = SniffArtwork(art->Ref(), art->Size());
            Json entry = {{"size", art->Size()}, {"format", format.name}};
            if (format.hasSize) {
                entry["width"] = format.width;
                entry["height"] = format.height;
            }
            // Without a directory the artworks are described but not written.
            if (!options.artworksDir.empty()) {
                const std::string name = ArtworkFileName(options.artworksDir, path,
                                                         type == kIconType ? "icon" : "wallpaper",
                                                         rank, static_cast<int>(i), format);
                std::string error;
                if (WriteOutputFile(name, art->Ref(), art->Size(), options.force, input,
                                    options.inputs, &error)) {
                    entry["written_to"] = name;
                } else {
                    // A failed write costs the entry its written_to and adds a problem; the
                    // remaining artworks are still handled.
                    problems->push_back("cannot write " + error);
                }
            }
            list.push_back(std::move(entry));
        }
        record["artworks"] = list;
        records.push_back(std::move(record));
    }
    return records;
}

// A handler type as its four characters.
std::string HandlerText(uint32_t handler) {
    // Without this test a handler of 0 would become four NUL characters instead of an empty text.
    if (handler == 0) return "";
    std::string text;
    // Takes the highest byte first: 0x76696465 gives "vide".
    for (int shift = 24; shift >= 0; shift -= 8)
        text.push_back(static_cast<char>(handler >> shift));
    return text;
}

const char* TrackTypeName(TARN::MtdtAtom::Metadata::TrackProperty::TrackTypes type) {
    using Property = TARN::MtdtAtom::Metadata::TrackProperty;
    switch (type) {
        case Property::TRACK_TYPE_VIDEO:
            return "video";
        case Property::TRACK_TYPE_AUDIO:
            return "audio";
        case Property::TRACK_TYPE_GRAPHICS:
            return "graphics";
        default:
            return "other";
    }
}

// The visible tracks; the track ID, language and type are the library's track property
// answers (a track without a property record is of type "other").
Json Tracks(Retriever* retriever, const TARN::TarnMpeg4File* tree) {
    Json tracks = Json::array();
    // Null for a plain retriever, whose track numbers are already those of the file.
    auto* filtered = dynamic_cast<TARN::TarnFilteredMetadataRetriever*>(retriever);
    const uint32_t count = retriever->getTarnMetadataTrackCount();
    for (uint32_t visible = 1; visible <= count; ++visible) {
        const int index = static_cast<int>(visible);
        // Two numberings meet here, both from 1. The retriever is asked by visible index, the tree
        // by file index: if a filter hides the file's second track, visible track 2 has file index
        // 3. Mixing them up would pair one track's properties with another's records.
        const int fileIndex = filtered != nullptr ? filtered->getOriginalTrackIndex(index) : index;
        Json track = {{"index", visible}, {"file_index", fileIndex}};
        TARN::MtdtAtom::Metadata::TrackProperty* property =
            retriever->extractTarnTrackProperty(index);
        track["track_id"] = property != nullptr ? Json(property->trackId) : Json(nullptr);
        track["type"] = property != nullptr ? TrackTypeName(property->trackType) : "other";
        track["handler"] = HandlerText(TARN::HandlerTypeOf(TARN::TrakAt(tree, fileIndex)));
        track["language"] = property != nullptr ? Json(property->language.code) : Json(nullptr);
        track["property_kind"] = property != nullptr ? Json(property->kind) : Json(nullptr);
        TARN::Vector<TARN::StsdAtom::SampleEntry*>* entries =
            retriever->extractSampleEntries(index);
        for (size_t i = 0; entries != nullptr && i < entries->size(); ++i) {
            const TARN::StsdAtom::SampleEntry* entry = (*entries)[i];
            // The type must be tested before the cast below, as channelCount belongs to the MP4
            // audio entry. The first such entry decides, and a track without one gets no
            // "channels" at all.
            if (entry != nullptr && entry->type == TARN::StsdAtom::SampleEntry::TYPE_MP4_AUDIO) {
                track["channels"] =
                    static_cast<const TARN::StsdAtom::MP4AudioSampleEntry*>(entry)->channelCount;
                break;
            }
        }
        track["metadata"] = Records(GroupByType(TARN::RecordsAt(tree, fileIndex)));
        tracks.push_back(std::move(track));
    }
    return tracks;
}

Json Movie(Retriever* retriever, const TARN::TarnMpeg4File* tree, const ProbeOptions& options,
           const std::string& path, const tarntools::FileIdentity& input,
           std::vector<std::string>* problems) {
    // Grouped once and shared by the metadata list and both artwork lists, so an item number means
    // the same record in all three.
    const RecordGroups records = GroupByType(TARN::RecordsAt(tree, 0));
    Json movie = Json::object();
    int64_t duration = 0;
    uint32_t timescale = 0;
    if (retriever->extractTarnMovieDurationAndTimescale(&duration, &timescale)) {
        movie["duration"] = duration;
        movie["timescale"] = timescale;
    } else {
        // Both are set to null rather than left out, so an accepted movie has the same members
        // whether or not the call succeeds.
        movie["duration"] = nullptr;
        movie["timescale"] = nullptr;
    }
    uint32_t created = 0;
    movie["creation_time"] =
        retriever->extractTarnMovieCreationTime(&created) ? Json(created) : Json(nullptr);
    movie["profile"] = Profile(retriever);
    movie["metadata"] = Records(records);
    movie["user_defined_types"] = UserDefinedTypes(retriever, 0);
    movie["chapters"] = Chapters(retriever);
    movie["icons"] = Artworks(retriever, records, kIconType, options, path, input, problems);
    movie["wallpapers"] =
        Artworks(retriever, records, kWallpaperType, options, path, input, problems);
    return movie;
}

Json DefaultTracks(Retriever* retriever) {
    int audio = 0;
    int graphics = 0;
    if (!retriever->extractTarnDefaultTrackID(&audio, &graphics)) {
        return {{"audio", nullptr}, {"graphics", nullptr}};
    }
    return {{"audio", audio}, {"graphics", graphics}};
}

// Why the library refused the file: the result code of its parse, when it parsed the file.
Json Refusal(const Retriever* retriever) {
    int code = 0;
    // With no parse result to report, the code is null and RefusalText leaves the number out of
    // its sentence.
    if (!TARN::LastParseResultOf(retriever, &code)) {
        return {{"code", nullptr},
                {"name", "unreadable"},
                {"description", "the library could not read the data source"}};
    }
    const TARN::ResultCodeInfo* info = TARN::LookupResultCode(code);
    return {{"code", code},
            {"name", info != nullptr ? info->name : "unknown"},
            {"description", info != nullptr ? info->description : "a code no parser returns"}};
}

std::string RefusalText(const Json& refusal) {
    std::string text;
    // A code is followed by a space, so the text reads like "7 name (description)"; without a code
    // it starts with the name.
    if (!refusal["code"].is_null()) text = std::to_string(refusal["code"].get<int>()) + " ";
    return text + refusal["name"].get<std::string>() + " (" +
           refusal["description"].get<std::string>() + ")";
}

// Returns what setDataSource answers, where 1 means accepted, or 0 when the descriptor cannot be
// prepared. Without a window the retriever opens the path itself, and offset and length are not
// used.
int OpenSource(Retriever* retriever, const std::string& path, const ProbeOptions& options) {
    if (!options.useWindow) return retriever->setDataSource(path.c_str());
    // Not blocking on a pipe put in the file's place since it was looked at.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;
    struct stat info;
    // fstat looks at the file actually opened, which may no longer be the one ProbeFile saw under
    // this path. Once it is known to be regular, O_NONBLOCK is cleared and the other status flags
    // are kept. That flag belongs to the open file description, so a duplicate of the descriptor
    // shares the change.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return 0;
    }
    const int accepted = retriever->setDataSource(fd, options.offset, options.length);
    close(fd);  // the retriever keeps its own duplicate
    return accepted;
}

}  // namespace

// The report has one of three shapes: an error for a path that cannot be probed, just the chosen
// keys when options.keys is set, or the full report. "accepted" is set in each of them. Members
// appear in the order they are assigned, so moving a step moves its place in the output.
ProbeResult ProbeFile(const std::string& path, const ProbeOptions& options) {
    ProbeResult result;
    Json& report = result.report;
    report["schema_version"] = kSchemaVersion;
    report["tool_version"] = TARN_VERSION;
    report["file"] = path;

    struct stat info;
    // stat follows links, so a link to a regular file passes the tests below. errno is read at
    // once, before another call can change it.
    if (stat(path.c_str(), &info) != 0) {
        result.error = std::string("cannot open: ") + std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        result.error = "is a directory (use -r to probe the files in it)";
    } else if (!S_ISREG(info.st_mode)) {
        // A pipe or a device would block the open or the reads: only regular files are probed.
        result.error = "not a regular file";
    } else if (access(path.c_str(), R_OK) != 0) {
        result.error = std::string("cannot open: ") + std::strerror(errno);
    }
    // Before the retriever: its constructor logs when there is no device language.
    ThreadLogCollector log(options.keepLog ? options.logPriority : kNoLogLines);
    // Declared after the log collector and so destroyed before it: the collector is still there
    // while the retriever is torn down.
    std::unique_ptr<Retriever> retriever;
    if (result.error.empty()) {
        retriever.reset(Retriever::create());
        if (!retriever) result.error = "out of memory";
    }
    if (!result.error.empty()) {
        report["accepted"] = false;
        report["error"] = result.error;
        // The chosen keys are listed with null values, so that a reader finds the same names for
        // an unreadable path.
        if (!options.keys.empty()) report["keys"] = Keys(nullptr, options.keys);
        return result;
    }
    // Device and inode name the file itself, so it can be recognised under another path. info is
    // filled by now, since a failed stat has returned above.
    const tarntools::FileIdentity input{info.st_dev, info.st_ino};

    result.accepted = OpenSource(retriever.get(), path, options) == 1;
    report["accepted"] = result.accepted;
    // A refusal does not end the probe: the keys are still asked for, and a full report still gets
    // its log.
    if (!result.accepted) {
        Json refusal = Refusal(retriever.get());
        result.error = "not accepted: " + RefusalText(refusal);
        report["result"] = std::move(refusal);
    }
    // With chosen keys the report ends here, with no movie, tracks, problems or log, for accepted
    // and refused files alike.
    if (!options.keys.empty()) {
        report["keys"] = Keys(retriever.get(), options.keys);
        return result;
    }

    const TARN::TarnMpeg4File* tree = TARN::ParsedTreeOf(retriever.get());
    std::vector<std::string> problems;
    report["keys"] = Keys(retriever.get(), StandardKeys());
    if (result.accepted) {
        report["movie"] = Movie(retriever.get(), tree, options, path, input, &problems);
        report["tracks"] = Tracks(retriever.get(), tree);
        report["default_tracks"] = DefaultTracks(retriever.get());
        if (!options.iconPath.empty()) {
            std::unique_ptr<android::VideoFrame> frame(retriever->getTarnIconImage());
            std::vector<uint8_t> png;
            std::string error;
            // Each step of this chain runs if the one before it worked, so at most one problem is
            // added, and icon_written_to appears after a successful write alone.
            if (frame == nullptr) {
                problems.push_back("the file has no icon the library can decode");
            } else if (!EncodeIconPng(*frame, &png)) {
                problems.push_back("cannot encode the icon as a PNG");
            } else if (!WriteOutputFile(options.iconPath, png.data(), png.size(), true, input,
                                        options.inputs, &error)) {
                problems.push_back("cannot write " + error);
            } else {
                report["icon_written_to"] = options.iconPath;
            }
        }
    }
    // Problems go both into the report, where the member is missing if there are none, and into
    // the result for the caller. They leave `accepted` as it is.
    if (!problems.empty()) report["problems"] = problems;
    result.problems = problems;

    Json lines = Json::array();
    // Read last, so that lines logged during the extract calls above are included.
    for (const LoggedLine& line : log.lines()) {
        lines.push_back({{"priority", line.priority}, {"tag", line.tag}, {"text", line.text}});
    }
    report["log"] = lines;
    return result;
}

}  // namespace tarnprobe
