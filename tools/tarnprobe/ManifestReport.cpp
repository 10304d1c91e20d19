/*
 * Converts the JSON report of a probed file into a manifest, a second JSON form from which a file
 * can be made. Metadata records, profile and track answers are copied or reshaped from the report.
 * Artwork bytes and raw header values are read by opening the file again with a retriever of its
 * own. The two sources are joined by number: a record's item picks its artworks and a track's
 * file_index picks its headers, so report and path must belong to the same unchanged file.
 */
#include "tools/tarnprobe/ManifestReport.h"

#include <cstdlib>
#include <memory>

#include "atoms/FormatConstants.h"
#include "atoms/TarnMpeg4File.h"
#include "retriever/TarnHostHooks.h"
#include "retriever/TarnMetadataRetriever.h"
#include "retriever/TarnMetadataRetrieverInterface.h"
#include "tools/common/Base64.h"

namespace tarnprobe {

namespace {

using Json = nlohmann::ordered_json;

// A report record as a manifest record; artwork references are written as icons and
// wallpapers, track properties as the track's property_kind, chapter indexes from `chapters`.
bool RecordOf(const Json& r, const Json& chapters, Json* out) {
    const std::string kind = r.value("kind", "");
    const uint32_t type = r["type"];
    Json record = {{"type", type}, {"language", r["language"]}};
    const bool numeric = type == TARN::MetadataType::kSigned16 ||
                         type == TARN::MetadataType::kUnsigned32A ||
                         type == TARN::MetadataType::kUnsigned32B;
    // A missing encoding counts as 1 here, so such a record stays text. With encoding 0 and a
    // numeric type the text is taken as digits: "42" becomes the number 42.
    if (kind == "text" && numeric && r.value("encoding", 1) == 0) {
        const std::string digits = r["text"];
        if (type == TARN::MetadataType::kSigned16) {
            record["int16"] = std::atoi(digits.c_str());
        } else {
            // Parsed wider than int, since an unsigned value such as "4294967295" is beyond what
            // atoi can return.
            record["uint32"] = std::strtoull(digits.c_str(), nullptr, 10);
        }
    } else if (kind == "text") {
        record["text"] = r["text"];
        if (r.contains("encoding") && r["encoding"] != 1) record["encoding"] = r["encoding"];
    } else if (kind == "binary" && r.contains("hex")) {
        record["hex"] = r["hex"];
        // The encoding left out as the default differs by form: 0 for hex, 1 for text.
        if (r.contains("encoding") && r["encoding"] != 0) record["encoding"] = r["encoding"];
    } else if (kind == "chapter_index" && chapters.is_object()) {
        record["chapters"] = chapters["sets"];
    } else {
        // Artworks, track properties and records without a value end here, as do chapter indexes
        // when `chapters` is not an object; RecordsOf then skips them.
        return false;
    }
    *out = record;
    return true;
}

Json RecordsOf(const Json& records, const Json& chapters) {
    Json list = Json::array();
    for (const Json& r : records) {
        Json record;
        if (RecordOf(r, chapters, &record)) list.push_back(record);
    }
    return list;
}

Json ProfileOf(const Json& p) {
    Json profile = {{"version", p["version"]}, {"flags", p["flags"]}, {"fprf", p["fprf"]}};
    Json aprfs = Json::array();
    for (const Json& a : p["aprfs"]) aprfs.push_back(a["values"]);
    profile["aprfs"] = aprfs;
    Json vprfs = Json::array();
    for (const Json& v : p["vprfs"]) {
        const std::string par = v["pixel_aspect_ratio"];
        // Profile in Probe.cpp joins the two halves with a colon, so "4:3" comes apart as 4 and 3
        // and is written as the array [4, 3].
        const size_t colon = par.find(':');
        vprfs.push_back(
            {{"id", v["id"]},
             {"width", v["width"]},
             {"height", v["height"]},
             {"pixel_aspect_ratio",
              {std::atoi(par.substr(0, colon).c_str()), std::atoi(par.substr(colon + 1).c_str())}},
             {"values", v["values"]}});
    }
    profile["vprfs"] = vprfs;
    return profile;
}

// Icon or wallpaper records with their artworks' bytes, read through a plain retriever.
Json ArtworksOf(const Json& records, TARN::TarnMetadataRetrieverInterface* retriever, bool icons) {
    Json list = Json::array();
    for (const Json& r : records) {
        // The item is the record's rank among the movie's records of its type, counted from 0, and
        // is the number the retriever is asked for.
        const int item = r["item"];
        TARN::KelList<TARN::ByteStream> artworks;
        const int found = icons ? retriever->extractTarnIconImage(item, &artworks)
                                : retriever->extractTarnWallpaper(item, &artworks);
        Json entries = Json::array();
        // When the extraction fails the loop does not run, and the record is still written, with
        // an empty artworks list.
        for (unsigned i = 0; found && i < artworks.Count(); ++i) {
            const TARN::ByteStream* art = artworks.Get(i);
            entries.push_back({{"base64", tarntools::Base64Encode(art->Ref(), art->Size())}});
        }
        Json record = {{"language", r["language"]}};
        if (!r["selection_flag"].is_null()) record["selection_flag"] = r["selection_flag"];
        record["artworks"] = entries;
        list.push_back(record);
    }
    return list;
}

// What the track's headers say: the enabled flag and size of its tkhd, the timescale,
// duration and language of its mdhd.
void AddTrackHeaders(const TARN::TarnMpeg4File* tree, const Json& fileIndex, Json* track) {
    if (tree == nullptr || tree->moov == nullptr || tree->moov->traks == nullptr ||
        !fileIndex.is_number_integer()) {
        return;
    }
    const int index = fileIndex;
    // The file index counts from 1 and the list from 0: file_index 3 reads element 2. An index
    // outside the list adds nothing to the track.
    if (index < 1 || static_cast<unsigned>(index) > tree->moov->traks->Count()) return;
    const TARN::TrakAtom* trak = tree->moov->traks->Get(static_cast<unsigned>(index - 1));
    if (const TARN::TkhdAtom* tkhd = trak->tkhd) {
        (*track)["enabled"] = (tkhd->flags & 1) != 0;
        // The header holds 16.16 fixed point, so 83886080 gives 1280; a fraction is dropped.
        if (tkhd->width != 0) (*track)["width"] = tkhd->width >> 16;
        if (tkhd->height != 0) (*track)["height"] = tkhd->height >> 16;
    }
    const TARN::MdhdAtom* mdhd = trak->mdia != nullptr ? trak->mdia->mdhd : nullptr;
    if (mdhd != nullptr) {
        // The track property's language wins, which is why ManifestOf sets it before calling
        // AddTrackHeaders.
        if (!track->contains("language")) (*track)["language"] = std::string(mdhd->language.code);
        (*track)["timescale"] = mdhd->timescale;
        // A duration that does not fit in 32 bits is left out of the manifest.
        if (mdhd->duration <= UINT32_MAX) (*track)["duration"] = mdhd->duration;
    }
}

}  // namespace

Json ManifestOf(const Json& report, const std::string& path) {
    Json manifest = Json::object();
    if (!report.value("accepted", false)) return manifest;
    // ProbeFile writes "movie" just for an accepted file probed without a choice of keys, so the
    // test above has to come first and the report must be a full one.
    const Json& movie = report["movie"];
    if (report["keys"]["protected"] == "1") manifest["brand"] = "QTRB";
    // Set before the retriever is created, and not set back afterwards.
    TARN::setProperty("debug.libtarnengine.filteraudio", "0");
    std::unique_ptr<TARN::TarnMetadataRetrieverInterface> retriever(
        TARN::TarnMetadataRetrieverInterface::create());
    // If the file cannot be opened again, the manifest returned holds at most the brand.
    if (retriever == nullptr || retriever->setDataSource(path.c_str()) != 1) return manifest;
    // The movie header as it stands (the library's duration of a fragmented movie comes from
    // its fragments instead).
    const TARN::TarnMpeg4File* tree = TARN::ParsedTreeOf(retriever.get());
    if (tree != nullptr && tree->moov != nullptr && tree->moov->mvhd != nullptr) {
        const TARN::MvhdAtom& mvhd = *tree->moov->mvhd;
        if (mvhd.version == 1) manifest["version"] = 1;
        manifest["creation_time"] = mvhd.creationTime;
        manifest["timescale"] = mvhd.timescale;
        manifest["duration"] = mvhd.duration;
    }
    if (movie["profile"].is_object()) manifest["profile"] = ProfileOf(movie["profile"]);
    Json tracks = Json::array();
    for (const Json& t : report["tracks"]) {
        Json track = Json::object();
        if (!t["track_id"].is_null()) track["track_id"] = t["track_id"];
        if (!t["handler"].is_null() && t["handler"] != "") track["handler"] = t["handler"];
        if (!t["language"].is_null()) track["language"] = t["language"];
        AddTrackHeaders(tree, t["file_index"], &track);
        if (t.contains("channels")) track["channels"] = t["channels"];
        track["property_kind"] = t["property_kind"];
        // The null passed as chapters makes RecordOf drop a chapter index found in a track.
        const Json records = RecordsOf(t["metadata"], nullptr);
        if (!records.empty()) track["metadata"] = records;
        tracks.push_back(track);
    }
    // Written even when empty, unlike the metadata, user-defined types and artworks below.
    manifest["tracks"] = tracks;
    const Json records = RecordsOf(movie["metadata"], movie["chapters"]);
    if (!records.empty()) manifest["metadata"] = records;
    if (!movie["user_defined_types"].empty()) {
        manifest["user_defined_types"] = movie["user_defined_types"];
    }

    if (!movie["icons"].empty()) {
        manifest["icons"] = ArtworksOf(movie["icons"], retriever.get(), true);
    }
    if (!movie["wallpapers"].empty()) {
        manifest["wallpapers"] = ArtworksOf(movie["wallpapers"], retriever.get(), false);
    }
    return manifest;
}

}  // namespace tarnprobe
