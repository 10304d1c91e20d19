/*
 * Converts a report's movie into a JSON manifest for tarnmake, and lists under "not_carried" the
 * details it finds that the manifest cannot express. ManifestOf writes the header members, then
 * passes one ManifestBuilder through the movie's records and each track's. The builder gathers
 * artwork sizes and messages as it goes, so the order of those calls fixes the artwork numbering.
 * Only after all records are done can the sample index be compared with those sizes. A starter
 * report takes a shorter path that needs no builder.
 */
#include "tools/tarnprobe/ManifestReport.h"

#include <string>
#include <vector>

#include "atoms/FormatConstants.h"
#include "authoring/TarnAtomWriter.h"
#include "tools/common/Base64.h"
#include "tools/common/Utf16.h"

namespace tarnprobe {

namespace {

using Json = nlohmann::ordered_json;

// Encodings that go without saying: a text, definition or artwork entry states its encoding only
// when it differs from these.
constexpr uint16_t kTextEncoding = TARN::Encoding::kText;
constexpr uint16_t kArtworkEncoding = TARN::Encoding::kArtwork;

// Exactly three lowercase ASCII letters: "eng" passes, while "en", "ENG" and an empty string do
// not.
bool IsLetterCode(const std::string& code) {
    if (code.size() != 3) return false;
    for (char c : code) {
        if (c < 'a' || c > 'z') return false;
    }
    return true;
}

// Builds the manifest's records and the list of what it cannot carry; artwork references are
// numbered as tarnmake numbers them: the movie's records first, then each track's, in order.
class ManifestBuilder {
  public:
    // Keeps a reference, so the movie must outlive the builder.
    explicit ManifestBuilder(const Movie& movie) : mMovie(movie) {}

    // A record that cannot be expressed is left out of the list, with the reason noted by RecordOf
    // or Artworks. Call this for the movie first and then for the tracks in order, because it
    // advances the artwork numbering.
    Json Records(const std::vector<Record>& records, const std::string& where) {
        Json list = Json::array();
        for (const Record& r : records) {
            Json record;
            if (RecordOf(r, where, &record)) list.push_back(std::move(record));
        }
        return list;
    }

    // Unlike a record, a definition is never dropped: what does not fit is noted, and the rest is
    // still written.
    Json Definitions(const std::vector<Definition>& definitions, const std::string& where) {
        Json list = Json::array();
        for (const Definition& d : definitions) {
            const std::string what = where + " definition of type " + std::to_string(d.type);
            Json entry = {{"type", d.type}};
            const std::string language = d.language.value_or("");
            if (IsLetterCode(language)) {
                entry["language"] = language;
            } else {
                NotCarried(what + ": its language is not three letters");
            }
            if (d.languageFlag) NotCarried(what + ": its language flag");
            if (d.encoding != kTextEncoding) entry["encoding"] = d.encoding;
            const std::string text = d.description.value_or("");
            // The text is used only if encoding it again gives exactly the stored bytes.
            // Otherwise, for instance after a lossy decoding, the raw bytes go out as hex so that
            // nothing is lost.
            if (TARN::Utf16Bytes(text) == d.descriptionBytes) {
                entry["description"] = text;
            } else {
                entry["description_hex"] =
                    tarntools::Hex(d.descriptionBytes.data(), d.descriptionBytes.size());
            }
            list.push_back(std::move(entry));
        }
        return list;
    }

    void NotCarried(const std::string& what) { mNotCarried.push_back(what); }

    // The movie's sample index must be the one tarnmake writes for these artworks: its
    // samples back to back after the MTSD header, in the order the references name them.
    void CheckSampleIndex() {
        const std::optional<SampleIndex>& index = mMovie.sampleIndex;
        if (!index) return;
        // No artwork was written, so no record would account for the index and its presence is
        // reported instead of its layout.
        if (mArtworkSizes.empty()) {
            NotCarried("the movie's sample index, which no artwork record uses");
            return;
        }
        // Equal counts are checked first, which keeps the loop's indexing of the samples in range.
        bool same = index->value1 == 0 && index->value2 == 0 &&
                    index->samples.size() == mArtworkSizes.size();
        // The expected offset starts after the header and grows by each size: artworks of 100 and
        // 50 bytes must lie at the header size and at the header size plus 100.
        uint64_t offset = TARN::kUuidHeaderSize;
        for (size_t i = 0; same && i < mArtworkSizes.size(); ++i) {
            const Sample& sample = index->samples[i];
            same = sample.value == 0 && sample.offset == offset && sample.size == mArtworkSizes[i];
            offset += mArtworkSizes[i];
        }
        if (!same) {
            NotCarried(
                "the layout of the movie's sample index (the artworks are written back to back, "
                "in the order their records name them)");
        }
    }

    const std::vector<std::string>& notCarried() const { return mNotCarried; }

  private:
    // Returns false when the record must be left out; `*out` is then untouched, and a message says
    // why.
    bool RecordOf(const Record& r, const std::string& where, Json* out) {
        const std::string what =
            where + " record of type " + std::to_string(r.type) + " #" + std::to_string(r.item);
        Json record = {{"type", r.type}};
        if (IsLetterCode(r.language)) {
            record["language"] = r.language;
        } else {
            // A record always gets a language, so "und", the ISO 639-2 code for undetermined,
            // stands in for one that is not usable.
            record["language"] = "und";
            NotCarried(what + ": its language is not three letters");
        }
        if (r.languageFlag) record["language_flag"] = true;
        switch (r.kind) {
            case RecordKind::kText:
                // Three forms, the most readable first: a number when the model has one, then text
                // if it encodes back to the same bytes, then hex. The type decides whether the
                // number is named "int16" or "uint32".
                if (r.number) {
                    record[r.type == TARN::MetadataType::kSigned16 ? "int16" : "uint32"] =
                        *r.number;
                } else if (TARN::Utf16Bytes(r.text) == r.value) {
                    record["text"] = r.text;
                    if (r.encoding != kTextEncoding) record["encoding"] = r.encoding;
                } else {
                    record["hex"] = tarntools::Hex(r.value.data(), r.value.size());
                    // Stated even when it is the usual text encoding, because for a "hex" member
                    // the unstated encoding is 0, as the binary case below shows.
                    record["encoding"] = r.encoding;
                }
                break;
            case RecordKind::kBinary:
                record["hex"] = tarntools::Hex(r.value.data(), r.value.size());
                if (r.encoding != 0) record["encoding"] = r.encoding;
                break;
            case RecordKind::kTrackProperty: {
                Json property = {{"kind", r.propertyKind}};
                // The extras are written only when not zero, which keeps the common entry down to
                // its kind.
                if (r.propertyExtra1 != 0) property["extra1"] = r.propertyExtra1;
                if (r.propertyExtra2 != 0) property["extra2"] = r.propertyExtra2;
                record["track_property"] = property;
                break;
            }
            case RecordKind::kChapterIndex: {
                Json sets = Json::array();
                for (const ChapterSet& set : r.chapters) {
                    sets.push_back(
                        {{"value1", set.value1}, {"value2", set.value2}, {"points", set.points}});
                }
                record["chapters"] = sets;
                break;
            }
            case RecordKind::kArtwork:
                if (!Artworks(r, what, &record)) return false;
                break;
            case RecordKind::kNone:
                NotCarried(what + ": the library reads no value from it");
                return false;
        }
        *out = std::move(record);
        return true;
    }

    // Adds the artworks to the record as base64 and advances the running numbering.
    bool Artworks(const Record& r, const std::string& what, Json* record) {
        // This check comes before any size is recorded, so a dropped record takes no sample
        // numbers and those after it stay in step with what is written.
        if (!r.artworkBytes || r.artworkBytes->size() != r.references.size()) {
            NotCarried(what + ": the library cannot read every artwork it names");
            return false;
        }
        // With no sample index the id compared is 0, so a reference with any other id counts as
        // renumbered.
        const uint32_t indexId = mMovie.sampleIndex ? mMovie.sampleIndex->id : 0;
        bool renumbered = false;
        Json artworks = Json::array();
        for (size_t i = 0; i < r.references.size(); ++i) {
            const std::vector<uint8_t>& bytes = (*r.artworkBytes)[i];
            // Pushed before the comparison because sample numbers start at 1: the first artwork
            // overall expects 1. If the movie's records hold two, the first artwork of a track
            // expects 3.
            mArtworkSizes.push_back(static_cast<uint32_t>(bytes.size()));
            renumbered = renumbered || r.references[i].id != indexId ||
                         r.references[i].sampleNumber != mArtworkSizes.size();
            artworks.push_back({{"base64", tarntools::Base64Encode(bytes.data(), bytes.size())}});
        }
        // One message per record, however many of its references differ.
        if (renumbered) NotCarried(what + ": the sample numbers of its artwork references");
        if (r.selectionFlag != 0) (*record)["selection_flag"] = r.selectionFlag;
        if (r.encoding != kArtworkEncoding) (*record)["encoding"] = r.encoding;
        (*record)["artworks"] = artworks;
        return true;
    }

    const Movie& mMovie;
    std::vector<uint32_t> mArtworkSizes;  // of the artworks written so far, in order
    std::vector<std::string> mNotCarried;
};

Json ProfileOf(const Profile& p) {
    Json profile = {{"version", p.version}, {"flags", p.flags}};
    // Null marks a profile without this part; the key is there either way.
    profile["fprf"] = p.fprf ? Json(*p.fprf) : Json(nullptr);
    profile["aprfs"] = p.aprfs;
    Json vprfs = Json::array();
    for (const Vprf& v : p.vprfs) {
        // The JSON library reads a braced list of pairs that each begin with a string as an
        // object, but the two numbers of the aspect ratio as an array.
        vprfs.push_back({{"id", v.id},
                         {"width", v.width},
                         {"height", v.height},
                         {"pixel_aspect_ratio", {v.parHorizontal, v.parVertical}},
                         {"values", v.values}});
    }
    profile["vprfs"] = vprfs;
    return profile;
}

bool HoldsTrackProperty(const std::vector<Record>& records) {
    for (const Record& r : records) {
        if (r.type == TARN::MetadataType::kTrackProperty) return true;
    }
    return false;
}

// What the track's headers say, and its records.
Json TrackOf(const Track& t, ManifestBuilder* builder) {
    const TrackHeaders& h = t.headers;
    // Messages name the track by its id, or as track 0 when the headers give none.
    const std::string where = "track " + std::to_string(h.trackId.value_or(0));
    Json track = Json::object();
    if (h.trackId) track["track_id"] = *h.trackId;
    if (!t.handler.empty()) track["handler"] = t.handler;
    if (h.language && IsLetterCode(*h.language)) track["language"] = *h.language;
    if (h.enabled) track["enabled"] = *h.enabled;
    if (h.width != 0) track["width"] = h.width;
    if (h.height != 0) track["height"] = h.height;
    if (h.timescale) track["timescale"] = *h.timescale;
    // Left out when it does not fit in 32 bits.
    if (h.duration && *h.duration <= UINT32_MAX) track["duration"] = *h.duration;
    if (t.channels) track["channels"] = *t.channels;
    // Every record is written as it stands, the track property among them: tarnmake adds none
    // of its own to a track whose records hold one, and "null" asks it for none at all.
    if (!HoldsTrackProperty(t.records)) track["property_kind"] = nullptr;
    // Runs even if the list turns out empty, since messages and artwork numbers come from the same
    // call.
    const Json records = builder->Records(t.records, where);
    if (!records.empty()) track["metadata"] = records;
    const Json definitions = builder->Definitions(t.definitions, where);
    if (!definitions.empty()) track["user_defined_types"] = definitions;
    if (t.sampleIndex) builder->NotCarried(where + ": its own sample index");
    return track;
}

// A movie without Tarn atoms: its tracks as its headers give them, each to get tarnmake's
// track property.
Json StarterTrackOf(const Track& t) {
    Json track = Json::object();
    if (t.headers.trackId) track["track_id"] = *t.headers.trackId;
    if (!t.handler.empty()) track["handler"] = t.handler;
    const std::optional<std::string>& language = t.headers.language;
    if (language && IsLetterCode(*language)) track["language"] = *language;
    return track;
}

}  // namespace

// Gives an empty object when the report has no movie. The JSON type keeps insertion order, so the
// order of the assignments is the order of the members.
Json ManifestOf(const Report& report) {
    Json manifest = Json::object();
    if (!report.movie) return manifest;
    const Movie& movie = *report.movie;
    if (!movie.brand.empty()) manifest["brand"] = movie.brand;
    // The movie header as it stands (the library's duration of a fragmented movie comes from
    // its fragments instead).
    if (movie.header) {
        // Only version 1 is spelled out; any other value leaves the member out.
        if (movie.header->version == 1) manifest["version"] = 1;
        manifest["creation_time"] = movie.header->creationTime;
        manifest["timescale"] = movie.header->timescale;
        manifest["duration"] = movie.header->duration;
    }
    if (report.starter) {
        Json tracks = Json::array();
        for (const Track& t : report.tracks) tracks.push_back(StarterTrackOf(t));
        manifest["tracks"] = tracks;
        return manifest;
    }
    if (movie.profile) manifest["profile"] = ProfileOf(*movie.profile);
    // An id of 1 is left unsaid, and without a sample index there is nothing to state.
    if (movie.sampleIndex && movie.sampleIndex->id != 1) {
        manifest["sample_index_id"] = movie.sampleIndex->id;
    }
    ManifestBuilder builder(movie);
    // Built before the tracks so that the movie's artworks get the first numbers, though the
    // member itself is added after "tracks".
    const Json records = builder.Records(movie.records, "movie");
    Json tracks = Json::array();
    for (const Track& t : report.tracks) tracks.push_back(TrackOf(t, &builder));
    manifest["tracks"] = tracks;
    if (!records.empty()) manifest["metadata"] = records;
    const Json definitions = builder.Definitions(movie.definitions, "movie");
    if (!definitions.empty()) manifest["user_defined_types"] = definitions;
    // Must follow every Records call, as it compares the index with the sizes they gathered, and
    // must precede the line below, as it may add a message of its own.
    builder.CheckSampleIndex();
    if (!builder.notCarried().empty()) manifest["not_carried"] = builder.notCarried();
    return manifest;
}

}  // namespace tarnprobe
