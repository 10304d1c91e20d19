/*
 * Turns the metadata parts of a manifest into records and type definitions, and gathers the
 * artwork bytes and warnings that go with them. TrackMetadata calls PlanRecords, which drives a
 * RecordPlan in a fixed order: shorthands are announced, the list is read, then the shorthands'
 * records are put in place. List entries go through Record and RecordOfValue, while artworks go
 * through StoreArtworks into the shared PlanState. Records refer to artworks by position in its
 * sample list, so samples may be appended but not reordered or removed. Bad input is reported
 * through fail() on the field concerned.
 */
#include "tools/tarnmake/ManifestRecords.h"

#include <map>

#include "authoring/PngWriter.h"
#include "tools/common/Base64.h"
#include "tools/tarnmake/InputFile.h"

namespace tarnmake::manifest {

namespace {

constexpr uint32_t kTitleType = TARN::MetadataType::kTitle;
constexpr uint32_t kIconType = TARN::MetadataType::kIconImage;
constexpr uint32_t kWallpaperType = TARN::MetadataType::kWallpaper;
// A single file larger than an atom could not fit in MTSD, so reading is capped at the same limit.
constexpr uint64_t kMaxArtworkFile = TARN::kMaxAtomSize;

// Declared ahead because RecordOfValue needs it and the definition stands further down, after the
// functions that load an artwork.
std::vector<TARN::ArtworkRef> StoreArtworks(const Field& artworks, PlanState* store);

// "chapters": [{"value1"?, "value2"?, "points"?: [...]}, ...].
TARN::MetadataRecord ChapterIndex(const Field& sets) {
    CheckListSize(sets, sets.arraySize(), "chapter sets");
    std::vector<TARN::ChapterSetContents> contents;
    for (size_t i = 0; i < sets.arraySize(); ++i) {
        const Field set = sets.at(i);
        set.expectObject({"value1", "value2", "points"});
        TARN::ChapterSetContents c;
        // A set that leaves out both values still makes an entry: {"points": [5]} becomes 0, 0 and
        // one point.
        c.value1 = IntegerOr<uint32_t>(set, "value1", 0);
        c.value2 = IntegerOr<uint32_t>(set, "value2", 0);
        if (set.has("points")) {
            const Field points = set["points"];
            CheckListSize(points, points.arraySize(), "chapter points");
            for (size_t k = 0; k < points.arraySize(); ++k) {
                c.points.push_back(points.at(k).integer<uint32_t>());
            }
        }
        contents.push_back(c);
    }
    return TARN::ChapterIndexRecord(contents);
}

// The record a record's one value makes, `valueKey` naming it.
TARN::MetadataRecord RecordOfValue(const Field& f, const std::string& valueKey, uint32_t type,
                                   const std::string& language, PlanState* store) {
    // Record has already established that valueKey is the sole value present. The final return
    // takes what the branches leave, which is "chapters", so a new value key needs its own branch
    // here as well as a place in Record's key lists and message.
    if (valueKey == "artworks") {
        return TARN::ArtworkRecord(type, language, StoreArtworks(f["artworks"], store),
                                   IntegerOr<uint32_t>(f, "selection_flag", 0));
    }
    if (valueKey == "text") return TARN::TextRecord(type, language, f["text"].text());
    // This builder, like those for track properties and chapters, is not given the manifest's type
    // or language; Record writes both afterwards.
    if (valueKey == "int16") return TARN::Int16Record(f["int16"].integer<int16_t>());
    if (valueKey == "uint32") return TARN::Uint32Record(type, f["uint32"].integer<uint32_t>());
    if (valueKey == "hex") return TARN::RawRecord(type, f["hex"].hex());
    if (valueKey == "track_property") {
        const Field p = f["track_property"];
        p.expectObject({"kind", "extra1", "extra2"});
        return TARN::TrackPropertyRecord(p["kind"].integer<uint32_t>(),
                                         IntegerOr<uint8_t>(p, "extra1", 0),
                                         IntegerOr<uint16_t>(p, "extra2", 0));
    }
    return ChapterIndex(f["chapters"]);
}

TARN::MetadataRecord Record(const Field& f, PlanState* store) {
    f.expectObject({"type", "language", "language_flag", "encoding", "text", "int16", "uint32",
                    "hex", "chapters", "track_property", "artworks", "selection_flag"});
    const uint32_t type = f["type"].integer<uint32_t>();
    const std::string language = f.has("language") ? f["language"].language() : "eng";
    const char* valueKey = nullptr;
    int values = 0;
    // The scan goes through the whole list rather than stopping at the first hit, so that a second
    // value is noticed: an entry with both "text" and "hex" counts 2 and fails. valueKey ends as
    // the last key found, which is the right one when the count is 1.
    for (const char* key :
         {"text", "int16", "uint32", "hex", "chapters", "track_property", "artworks"}) {
        if (f.has(key)) {
            ++values;
            valueKey = key;
        }
    }
    // The lines below rely on fail() not returning: with no value given, valueKey is still null
    // and could not become the string RecordOfValue takes.
    if (values != 1) {
        f.fail(
            "needs exactly one value: text, int16, uint32, hex, chapters, track_property or "
            "artworks");
    }
    if (f.has("selection_flag") && !f.has("artworks")) {
        f["selection_flag"].fail("belongs to a record of artworks");
    }
    TARN::MetadataRecord record = RecordOfValue(f, valueKey, type, language, store);
    // Measured on the built record, because the stored size is that of the encoded value and not
    // of the text in the manifest.
    CheckValueSize(f[valueKey], record.value.size());
    // Type and language are written over whatever the builder chose, so they match the manifest
    // for the builders that take neither. The language flag and encoding keep the builder's choice
    // unless the entry gives its own.
    record.type = type;
    record.language = language;
    if (f.has("language_flag")) record.languageFlag = f["language_flag"].boolean();
    if (f.has("encoding")) record.encodingType = f["encoding"].integer<uint16_t>();
    return record;
}

// The shorthand for titles: {"eng": "The title", "fra": "Le titre"}, or one text (English).
void AppendTitles(const Field& f, std::vector<TARN::MetadataRecord>* records) {
    if (f.value().is_string()) {
        records->push_back(TARN::TextRecord(kTitleType, "eng", f.text()));
        CheckValueSize(f, records->back().value.size());
        return;
    }
    if (!f.value().is_object()) f.fail("must be a text or {\"language\": \"text\", ...}");
    for (auto it = f.value().begin(); it != f.value().end(); ++it) {
        // The object's key is wrapped as a JSON value so that it goes through the same language()
        // reading as a "language" field, under the path of the title it belongs to.
        const Json code = it.key();
        const Field text(it.value(), f.path() + "." + it.key());
        const std::string language = Field(code, text.path()).language();
        records->push_back(TARN::TextRecord(kTitleType, language, text.text()));
        CheckValueSize(text, records->back().value.size());
    }
}

ByteVector ReadArtworkFile(const Field& f, const std::string& baseDir) {
    const std::string name = f.text();
    // An absolute name is used as it is; another is taken relative to baseDir, so "a.png" with
    // baseDir "art" reads "art/a.png". The empty test comes first so that name[0] is a real
    // character.
    const std::string path = !name.empty() && name[0] == '/' ? name : baseDir + "/" + name;
    ByteVector bytes;
    std::string error;
    if (!ReadWholeFile(path, kMaxArtworkFile, &bytes, &error)) {
        f.fail("cannot read " + path + ": " + error);
    }
    return bytes;
}

// An artwork: a file, its bytes in base64, or a PNG the tool draws
// ({"png": {"width", "height", "color"?}}).
ByteVector Artwork(const Field& f, const std::string& baseDir) {
    if (f.value().is_string()) return ReadArtworkFile(f, baseDir);
    f.expectObject({"file", "png", "base64"});
    // If an object gives several sources, "file" is taken before "base64", and "base64" before
    // "png".
    if (f.has("file")) return ReadArtworkFile(f["file"], baseDir);
    if (f.has("base64")) {
        ByteVector bytes;
        if (!tarntools::Base64Decode(f["base64"].text(), &bytes)) {
            f["base64"].fail("is not base64");
        }
        return bytes;
    }
    if (!f.has("png")) f.fail("needs \"file\", \"base64\" or \"png\"");
    const Field png = f["png"];
    png.expectObject({"width", "height", "color"});
    const uint32_t width = png["width"].integer<uint32_t>();
    const uint32_t height = png["height"].integer<uint32_t>();
    // Checked before an image is made, which bounds the drawing at 4096 x 4096, or 16,777,216
    // pixels.
    if (width == 0 || height == 0 || width > 4096 || height > 4096) {
        png.fail("width and height must be 1 to 4096");
    }
    // The gradient is the default picture; a "color" replaces it with a solid one of the same
    // size.
    TARN::RgbaImage image = TARN::GradientImage(width, height);
    if (png.has("color")) {
        const Field color = png["color"];
        if (color.arraySize() != 3) color.fail("must be [r, g, b]");
        image = TARN::SolidImage(width, height, color.at(0).integer<uint8_t>(),
                                 color.at(1).integer<uint8_t>(), color.at(2).integer<uint8_t>());
    }
    ByteVector bytes;
    if (!TARN::EncodePng(image, {}, &bytes)) png.fail("cannot be encoded");
    return bytes;
}

// The artworks of one record join the MTSD samples; the references that name them.
std::vector<TARN::ArtworkRef> StoreArtworks(const Field& artworks, PlanState* store) {
    // The count is checked before an artwork is loaded, so a refused list adds nothing to the
    // store.
    if (artworks.arraySize() > TARN::kMaxArtworksPerRecord) {
        artworks.fail("holds " + std::to_string(artworks.arraySize()) +
                      " artworks; a record refers to at most " +
                      std::to_string(TARN::kMaxArtworksPerRecord));
    }
    std::vector<TARN::ArtworkRef> refs;
    for (size_t k = 0; k < artworks.arraySize(); ++k) {
        store->samples.push_back(Artwork(artworks.at(k), store->baseDir));
        // The total is kept in the store and not per record, so the limit covers the artworks of
        // all records sharing it. It starts from the atom's header size and is 64 bits wide, so it
        // can pass the limit without wrapping.
        store->mtsdSize += store->samples.back().size();
        if (store->mtsdSize > TARN::kMaxAtomSize) {
            artworks.at(k).fail("takes the artworks past the 4 GiB an MTSD atom holds");
        }
        // Samples are numbered from 1, so the size after the push is the new sample's number: with
        // three already stored, the next artwork becomes 4.
        refs.push_back({store->indexId, static_cast<uint32_t>(store->samples.size())});
    }
    return refs;
}

// Icon or wallpaper records, the shorthand of records with artworks.
void ArtworkRecords(const Field& list, uint32_t type, PlanState* store,
                    std::vector<TARN::MetadataRecord>* records) {
    for (size_t i = 0; i < list.arraySize(); ++i) {
        const Field entry = list.at(i);
        entry.expectObject({"language", "selection_flag", "artworks"});
        const std::vector<TARN::ArtworkRef> refs = StoreArtworks(entry["artworks"], store);
        records->push_back(
            TARN::ArtworkRecord(type, entry.has("language") ? entry["language"].language() : "eng",
                                refs, IntegerOr<uint32_t>(entry, "selection_flag", 0)));
    }
}

// The records of a "metadata" list and the shorthands beside it (a title, icons, wallpapers,
// a track's property_kind). A shorthand's record takes the place of the list's records of its
// type and language, with a warning, so that a shorthand never adds a second; without one it
// goes before the list (titles, a track property) or after it (icons, wallpapers).
class RecordPlan {
  public:
    // The state is kept by pointer and must outlive the plan; reading the list adds samples and
    // warnings to it.
    explicit RecordPlan(PlanState* state) : mState(state) {}

    // Before the list is read: a shorthand at `path` gives a record of `type` in `language`
    // (empty: in any language).
    void Expect(uint32_t type, const std::string& language, const std::string& path) {
        // mSlots holds pointers to these elements, and growing the vector may move them, so the
        // calls to Expect must be finished before ReadList.
        mExpected.push_back({type, language, path});
    }

    void ReadList(const Field& list) {
        for (size_t i = 0; i < list.arraySize(); ++i) {
            const Field entry = list.at(i);
            const uint32_t type = entry["type"].integer<uint32_t>();
            const std::string language =
                entry.has("language") ? entry["language"].language() : "eng";
            // Type and language are read ahead of the rest of the entry, so that a replaced one
            // never reaches Record and its artworks are not stored as samples.
            const Expected* shorthand = Match(type, language);
            if (shorthand == nullptr) {
                mList.push_back(Record(entry, mState));
                continue;
            }
            mState->warnings.push_back(shorthand->path + ": replaces " + entry.path() +
                                       ", a record of the same type and language");
            // The first entry a shorthand replaces reserves an empty place in the list; later ones
            // only give a warning. With a title shorthand in "eng" and two "eng" titles in the
            // list, one place is kept and both entries are dropped.
            if (mSlots.emplace(shorthand, mList.size()).second) mList.emplace_back();
        }
    }

    // A shorthand's record, once the list is read.
    void Put(TARN::MetadataRecord record, bool beforeTheList) {
        const Expected* shorthand = Match(record.type, record.language);
        const auto slot = shorthand != nullptr ? mSlots.find(shorthand) : mSlots.end();
        // A reserved place is filled once. If two "icons" entries share a language, both match the
        // same Expected: the first takes the place, and the second finds it filled and goes to
        // mAfter.
        if (slot != mSlots.end() && !mList[slot->second]) {
            mList[slot->second] = std::move(record);
        } else {
            (beforeTheList ? mBefore : mAfter).push_back(std::move(record));
        }
    }

    std::vector<TARN::MetadataRecord> Records() const {
        std::vector<TARN::MetadataRecord> records = mBefore;
        for (const auto& record : mList) {
            // A place that no shorthand filled is left out of the result.
            if (record) records.push_back(*record);
        }
        records.insert(records.end(), mAfter.begin(), mAfter.end());
        return records;
    }

  private:
    struct Expected {
        uint32_t type;
        std::string language;
        std::string path;
    };

    const Expected* Match(uint32_t type, const std::string& language) const {
        for (const Expected& e : mExpected) {
            // An empty language acts as a wildcard, used for track properties. With duplicates the
            // earliest match is returned, so ReadList and Put arrive at the same element and
            // therefore the same slot.
            if (e.type == type && (e.language.empty() || e.language == language)) return &e;
        }
        return nullptr;
    }

    PlanState* mState;
    std::vector<Expected> mExpected;
    std::vector<std::optional<TARN::MetadataRecord>> mList;  // empty: a shorthand's place
    // Holds indexes into mList and not pointers, because mList goes on growing after a place is
    // reserved.
    std::map<const Expected*, size_t> mSlots;
    std::vector<TARN::MetadataRecord> mBefore;
    std::vector<TARN::MetadataRecord> mAfter;
};

// The languages the title shorthand gives titles in, for RecordPlan::Expect.
void ExpectTitles(const Field& f, RecordPlan* plan) {
    if (f.value().is_string()) {
        plan->Expect(kTitleType, "eng", f.path());
        return;
    }
    if (!f.value().is_object()) return;  // AppendTitles names the fault
    for (auto it = f.value().begin(); it != f.value().end(); ++it) {
        plan->Expect(kTitleType, it.key(), f.path() + "." + it.key());
    }
}

void ExpectArtworks(const Field& list, uint32_t type, RecordPlan* plan) {
    for (size_t i = 0; i < list.arraySize(); ++i) {
        const Field entry = list.at(i);
        plan->Expect(type, entry.has("language") ? entry["language"].language() : "eng",
                     entry.path());
    }
}

bool HoldsTrackProperty(const std::vector<TARN::MetadataRecord>& records) {
    for (const TARN::MetadataRecord& r : records) {
        if (r.type == TARN::MetadataType::kTrackProperty) return true;
    }
    return false;
}

}  // namespace

std::vector<TARN::MetadataDefinition> Definitions(const Field& list) {
    CheckListSize(list, list.arraySize(), "definitions");
    std::vector<TARN::MetadataDefinition> definitions;
    for (size_t i = 0; i < list.arraySize(); ++i) {
        const Field d = list.at(i);
        d.expectObject({"type", "language", "description", "description_hex", "encoding"});
        if (d.has("description") && d.has("description_hex")) {
            d.fail("needs one of description and description_hex");
        }
        // With neither key present the description stays empty, and the size check below then has
        // nothing to refuse.
        const char* key = d.has("description_hex") ? "description_hex" : "description";
        const ByteVector description = !d.has(key)                ? ByteVector()
                                       : d.has("description_hex") ? d[key].hex()
                                                                  : TARN::Utf16Bytes(d[key].text());
        // The limit applies to the encoded bytes, so text and hex descriptions are held to the
        // same size.
        if (description.size() > TARN::kMaxDescriptionSize) {
            d[key].fail("is longer than 16 UTF-16 units");
        }
        definitions.push_back(TARN::Definition(
            d["type"].integer<uint32_t>(), d.has("language") ? d["language"].language() : "eng",
            description, IntegerOr<uint16_t>(d, "encoding", TARN::Encoding::kText)));
    }
    return definitions;
}

std::vector<TARN::MetadataRecord> PlanRecords(const Field& root, const Field* propertyKind,
                                              PlanState* state) {
    // Announcing must come first, because ReadList decides from it which entries to drop. Without
    // a list, the result is the property, the titles, the icons and the wallpapers, in that order.
    RecordPlan plan(state);
    if (root.has("title")) ExpectTitles(root["title"], &plan);
    if (root.has("icons")) ExpectArtworks(root["icons"], kIconType, &plan);
    if (root.has("wallpapers")) ExpectArtworks(root["wallpapers"], kWallpaperType, &plan);
    // A null property_kind is not announced, so track property records in the list stay.
    if (propertyKind != nullptr && !propertyKind->isNull()) {
        plan.Expect(TARN::MetadataType::kTrackProperty, "", propertyKind->path());
    }
    if (root.has("metadata")) plan.ReadList(root["metadata"]);
    if (propertyKind != nullptr && !propertyKind->isNull()) {
        plan.Put(TARN::TrackPropertyRecord(propertyKind->integer<uint32_t>()), true);
    }
    std::vector<TARN::MetadataRecord> shorthand;
    if (root.has("title")) AppendTitles(root["title"], &shorthand);
    for (TARN::MetadataRecord& r : shorthand) plan.Put(std::move(r), true);
    // The titles have been moved from and must be cleared before the vector is reused, or they
    // would be put a second time.
    shorthand.clear();
    if (root.has("icons")) ArtworkRecords(root["icons"], kIconType, state, &shorthand);
    if (root.has("wallpapers")) {
        ArtworkRecords(root["wallpapers"], kWallpaperType, state, &shorthand);
    }
    // Put last, so artworks of list entries come earlier in the samples than those of icons and
    // wallpapers, even where an icon's record takes a place inside the list.
    for (TARN::MetadataRecord& r : shorthand) plan.Put(std::move(r), false);
    return plan.Records();
}

std::optional<TARN::UserMetadata> TrackMetadata(const Field& f,
                                                std::optional<uint32_t> propertyKind,
                                                PlanState* store) {
    // The null value only lets `given` be initialized when the key is absent; PlanRecords then
    // receives a null pointer instead of this field.
    static const Json kAbsent;
    const Field given = f.has("property_kind") ? f["property_kind"] : Field(kAbsent, "");
    std::vector<TARN::MetadataRecord> records =
        PlanRecords(f, f.has("property_kind") ? &given : nullptr, store);
    // A property_kind that is present but null also drops the caller's default, which is how a
    // manifest asks for no such record.
    if (f.has("property_kind") || HoldsTrackProperty(records)) propertyKind = std::nullopt;
    if (propertyKind) records.insert(records.begin(), TARN::TrackPropertyRecord(*propertyKind));
    // Counts the final records and not the list's entries: three entries plus one icon that
    // replaces none make 4, besides a track property record.
    if (f.has("metadata")) CheckListSize(f["metadata"], records.size(), "records");
    TARN::UserMetadata usmt;
    // No records leaves this member unset, whereas a user_defined_types list sets definitions even
    // when it is empty. With neither set, the track has no user metadata.
    if (!records.empty()) usmt.records = records;
    if (f.has("user_defined_types")) usmt.definitions = Definitions(f["user_defined_types"]);
    if (!usmt.records && !usmt.definitions) return std::nullopt;
    return usmt;
}

}  // namespace tarnmake::manifest
