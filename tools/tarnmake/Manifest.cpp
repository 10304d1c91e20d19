#include "tools/tarnmake/Manifest.h"

#include <limits>
#include <map>

#include "authoring/PngWriter.h"
#include "tools/common/Base64.h"
#include "tools/tarnmake/InputFile.h"

namespace tarnmake {

namespace {

using Json = nlohmann::json;
using TARN::ByteVector;

constexpr uint32_t kTitleType = TARN::MetadataType::kTitle;
constexpr uint32_t kIconType = TARN::MetadataType::kIconImage;
constexpr uint32_t kWallpaperType = TARN::MetadataType::kWallpaper;
constexpr uint64_t kMaxArtworkFile = TARN::kMaxAtomSize;

// One field of the manifest, with its path for error messages.
class Field {
  public:
    Field(const Json& value, std::string path) : mValue(value), mPath(std::move(path)) {}

    const std::string& path() const { return mPath; }
    const Json& value() const { return mValue; }
    bool has(const char* key) const { return mValue.is_object() && mValue.contains(key); }
    bool isNull() const { return mValue.is_null(); }
    // A field the caller needs: a missing one is an error naming it.
    Field operator[](const char* key) const {
        if (!mValue.is_object()) fail("must be an object");
        const std::string path = mPath + "." + key;
        if (!mValue.contains(key)) throw ManifestError(path, "is required");
        return Field(mValue.at(key), path);
    }
    Field at(size_t index) const {
        return Field(mValue.at(index), mPath + "[" + std::to_string(index) + "]");
    }

    [[noreturn]] void fail(const std::string& problem) const {
        throw ManifestError(mPath, problem);
    }

    void expectObject(std::initializer_list<const char*> known) const {
        if (!mValue.is_object()) fail("must be an object");
        for (auto it = mValue.begin(); it != mValue.end(); ++it) {
            bool found = false;
            for (const char* name : known) found = found || it.key() == name;
            if (!found) throw ManifestError(mPath + "." + it.key(), "unknown field");
        }
    }
    size_t arraySize() const {
        if (!mValue.is_array()) fail("must be an array");
        return mValue.size();
    }
    template <typename T>
    T integer() const {
        const std::string range = "must be an integer from " +
                                  std::to_string(std::numeric_limits<T>::min()) + " to " +
                                  std::to_string(std::numeric_limits<T>::max());
        if (!mValue.is_number_integer()) fail(range);
        if (mValue.is_number_unsigned()) {
            const uint64_t v = mValue.get<uint64_t>();
            if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) fail(range);
            return static_cast<T>(v);
        }
        const int64_t v = mValue.get<int64_t>();
        if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
            (v > 0 &&
             static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max()))) {
            fail(range);
        }
        return static_cast<T>(v);
    }
    bool boolean() const {
        if (!mValue.is_boolean()) fail("must be true or false");
        return mValue.get<bool>();
    }
    std::string text() const {
        if (!mValue.is_string()) fail("must be a string");
        return mValue.get<std::string>();
    }
    std::string language() const {
        const std::string code = text();
        if (code.size() != 3) fail("must be a three-letter language code");
        for (char c : code) {
            if (c < 'a' || c > 'z') fail("must be three lower-case letters");
        }
        return code;
    }
    std::string fourcc() const {
        const std::string code = text();
        if (code.size() != 4) fail("must be four characters");
        if (code.find('\0') != std::string::npos) fail("must be four characters, none of them NUL");
        return code;
    }
    ByteVector hex() const {
        const std::string digits = text();
        if (digits.size() % 2 != 0) fail("must have an even number of hex digits");
        ByteVector bytes;
        for (size_t i = 0; i < digits.size(); i += 2) {
            const int high = HexDigit(digits[i]);
            const int low = HexDigit(digits[i + 1]);
            if (high < 0 || low < 0) fail("must be hex digits");
            bytes.push_back(static_cast<uint8_t>(high << 4 | low));
        }
        return bytes;
    }

  private:
    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    const Json& mValue;
    std::string mPath;
};

template <typename T>
T IntegerOr(const Field& object, const char* key, T fallback) {
    return object.has(key) ? object[key].integer<T>() : fallback;
}

// A time or duration of an atom with a version: 32 bits in version 0, 64 bits in version 1.
uint64_t VersionedInteger(const Field& field, uint8_t version) {
    if (version == 1) return field.integer<uint64_t>();
    if (field.value().is_number_unsigned() && field.value().get<uint64_t>() > UINT32_MAX) {
        field.fail("must fit in 32 bits unless the version is 1");
    }
    return field.integer<uint32_t>();
}

uint64_t VersionedIntegerOr(const Field& object, const char* key, uint8_t version,
                            uint64_t fallback) {
    return object.has(key) ? VersionedInteger(object[key], version) : fallback;
}

uint8_t Version(const Field& object) {
    const uint8_t version = IntegerOr<uint8_t>(object, "version", 0);
    if (version > 1) object["version"].fail("must be 0 or 1");
    return version;
}

// A list the format counts in 16 bits.
void CheckListSize(const Field& list, size_t count, const char* what) {
    if (count > TARN::kMaxListEntries) {
        list.fail("holds " + std::to_string(count) + " " + what + "; the format counts at most " +
                  std::to_string(TARN::kMaxListEntries));
    }
}

void CheckValueSize(const Field& value, size_t size) {
    if (size > TARN::kMaxRecordValueSize) {
        value.fail("is " + std::to_string(size) + " bytes as stored; a record holds at most " +
                   std::to_string(TARN::kMaxRecordValueSize));
    }
}

// What the records of a manifest gather as they are read: the artworks (the MTSD samples, in
// the order records name them, all in the movie's sample index) and the warnings.
struct PlanState {
    uint32_t indexId = 1;
    std::string baseDir;
    std::vector<ByteVector> samples;
    uint64_t mtsdSize = TARN::kUuidHeaderSize;
    std::vector<std::string> warnings;
};

std::vector<TARN::ArtworkRef> StoreArtworks(const Field& artworks, PlanState* store);

// "chapters": [{"value1"?, "value2"?, "points"?: [...]}, ...].
TARN::MetadataRecord ChapterIndex(const Field& sets) {
    CheckListSize(sets, sets.arraySize(), "chapter sets");
    std::vector<TARN::ChapterSetContents> contents;
    for (size_t i = 0; i < sets.arraySize(); ++i) {
        const Field set = sets.at(i);
        set.expectObject({"value1", "value2", "points"});
        TARN::ChapterSetContents c;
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
    if (valueKey == "artworks") {
        return TARN::ArtworkRecord(type, language, StoreArtworks(f["artworks"], store),
                                   IntegerOr<uint32_t>(f, "selection_flag", 0));
    }
    if (valueKey == "text") return TARN::TextRecord(type, language, f["text"].text());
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
    for (const char* key :
         {"text", "int16", "uint32", "hex", "chapters", "track_property", "artworks"}) {
        if (f.has(key)) {
            ++values;
            valueKey = key;
        }
    }
    if (values != 1) {
        f.fail(
            "needs exactly one value: text, int16, uint32, hex, chapters, track_property or "
            "artworks");
    }
    if (f.has("selection_flag") && !f.has("artworks")) {
        f["selection_flag"].fail("belongs to a record of artworks");
    }
    TARN::MetadataRecord record = RecordOfValue(f, valueKey, type, language, store);
    CheckValueSize(f[valueKey], record.value.size());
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
        const Json code = it.key();
        const Field text(it.value(), f.path() + "." + it.key());
        const std::string language = Field(code, text.path()).language();
        records->push_back(TARN::TextRecord(kTitleType, language, text.text()));
        CheckValueSize(text, records->back().value.size());
    }
}

ByteVector ReadArtworkFile(const Field& f, const std::string& baseDir) {
    const std::string name = f.text();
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
    if (width == 0 || height == 0 || width > 4096 || height > 4096) {
        png.fail("width and height must be 1 to 4096");
    }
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
    if (artworks.arraySize() > TARN::kMaxArtworksPerRecord) {
        artworks.fail("holds " + std::to_string(artworks.arraySize()) +
                      " artworks; a record refers to at most " +
                      std::to_string(TARN::kMaxArtworksPerRecord));
    }
    std::vector<TARN::ArtworkRef> refs;
    for (size_t k = 0; k < artworks.arraySize(); ++k) {
        store->samples.push_back(Artwork(artworks.at(k), store->baseDir));
        store->mtsdSize += store->samples.back().size();
        if (store->mtsdSize > TARN::kMaxAtomSize) {
            artworks.at(k).fail("takes the artworks past the 4 GiB an MTSD atom holds");
        }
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

// MTDF definitions: {type, language, description or description_hex, encoding}.
std::vector<TARN::MetadataDefinition> Definitions(const Field& list) {
    CheckListSize(list, list.arraySize(), "definitions");
    std::vector<TARN::MetadataDefinition> definitions;
    for (size_t i = 0; i < list.arraySize(); ++i) {
        const Field d = list.at(i);
        d.expectObject({"type", "language", "description", "description_hex", "encoding"});
        if (d.has("description") && d.has("description_hex")) {
            d.fail("needs one of description and description_hex");
        }
        const char* key = d.has("description_hex") ? "description_hex" : "description";
        const ByteVector description = !d.has(key)                ? ByteVector()
                                       : d.has("description_hex") ? d[key].hex()
                                                                  : TARN::Utf16Bytes(d[key].text());
        if (description.size() > TARN::kMaxDescriptionSize) {
            d[key].fail("is longer than 16 UTF-16 units");
        }
        definitions.push_back(TARN::Definition(
            d["type"].integer<uint32_t>(), d.has("language") ? d["language"].language() : "eng",
            description, IntegerOr<uint16_t>(d, "encoding", TARN::Encoding::kText)));
    }
    return definitions;
}

TARN::ProfContents Profile(const Field& f) {
    f.expectObject({"version", "flags", "fprf", "aprfs", "vprfs"});
    TARN::ProfContents prof;
    prof.version = IntegerOr<uint8_t>(f, "version", 0);
    prof.flags = IntegerOr<uint32_t>(f, "flags", 0);
    if (prof.flags > 0xFFFFFF) f["flags"].fail("must fit in 24 bits");
    prof.fprfValue = IntegerOr<uint32_t>(f, "fprf", 0);
    if (f.has("aprfs")) {
        const Field aprfs = f["aprfs"];
        for (size_t i = 0; i < aprfs.arraySize(); ++i) {
            const Field values = aprfs.at(i);
            if (values.arraySize() != 8) values.fail("must hold eight numbers");
            TARN::AprfValues v{};
            for (size_t k = 0; k < 8; ++k) v[k] = values.at(k).integer<uint32_t>();
            prof.aprfs.push_back(v);
        }
    }
    if (f.has("vprfs")) {
        const Field vprfs = f["vprfs"];
        for (size_t i = 0; i < vprfs.arraySize(); ++i) {
            const Field v = vprfs.at(i);
            v.expectObject({"id", "width", "height", "pixel_aspect_ratio", "values"});
            TARN::VprfRecord record;
            record.id = IntegerOr<uint32_t>(v, "id", 0);
            record.visualSize = static_cast<uint32_t>(IntegerOr<uint16_t>(v, "width", 0)) << 16 |
                                IntegerOr<uint16_t>(v, "height", 0);
            if (v.has("pixel_aspect_ratio")) {
                const Field par = v["pixel_aspect_ratio"];
                if (par.arraySize() != 2) par.fail("must be [horizontal, vertical]");
                record.pixelAspectRatio = static_cast<uint32_t>(par.at(0).integer<uint16_t>())
                                              << 16 |
                                          par.at(1).integer<uint16_t>();
            }
            if (v.has("values")) {
                const Field values = v["values"];
                if (values.arraySize() != 7) values.fail("must hold seven numbers");
                for (size_t k = 0; k < 7; ++k) record.values[k] = values.at(k).integer<uint32_t>();
            }
            prof.vprfs.push_back(record);
        }
    }
    return prof;
}

// A manifest value that describes the media must say what the media holds.
void ExpectMedia(const Field& object, const char* key, const Json& actual,
                 const std::string& what) {
    if (!object.has(key)) return;
    const Field given = object[key];
    if (given.value() != actual) {
        given.fail("is " + given.value().dump() + " where the media's " + what + " has " +
                   actual.dump() + " (the media is kept as it is)");
    }
}

// The kind of track property record a media track gets unless the manifest says otherwise.
std::optional<uint32_t> DefaultPropertyKind(const std::string& handler) {
    if (handler == "vide" || handler == "soun") return TARN::TrackPropertyKind::kMedia;
    if (handler == "GRAP") return TARN::TrackPropertyKind::kGraphics;
    return std::nullopt;
}

// The records of a "metadata" list and the shorthands beside it (a title, icons, wallpapers,
// a track's property_kind). A shorthand's record takes the place of the list's records of its
// type and language, with a warning, so that a shorthand never adds a second; without one it
// goes before the list (titles, a track property) or after it (icons, wallpapers).
class RecordPlan {
  public:
    explicit RecordPlan(PlanState* state) : mState(state) {}

    // Before the list is read: a shorthand at `path` gives a record of `type` in `language`
    // (empty: in any language).
    void Expect(uint32_t type, const std::string& language, const std::string& path) {
        mExpected.push_back({type, language, path});
    }

    void ReadList(const Field& list) {
        for (size_t i = 0; i < list.arraySize(); ++i) {
            const Field entry = list.at(i);
            const uint32_t type = entry["type"].integer<uint32_t>();
            const std::string language =
                entry.has("language") ? entry["language"].language() : "eng";
            const Expected* shorthand = Match(type, language);
            if (shorthand == nullptr) {
                mList.push_back(Record(entry, mState));
                continue;
            }
            mState->warnings.push_back(shorthand->path + ": replaces " + entry.path() +
                                       ", a record of the same type and language");
            if (mSlots.emplace(shorthand, mList.size()).second) mList.emplace_back();
        }
    }

    // A shorthand's record, once the list is read.
    void Put(TARN::MetadataRecord record, bool beforeTheList) {
        const Expected* shorthand = Match(record.type, record.language);
        const auto slot = shorthand != nullptr ? mSlots.find(shorthand) : mSlots.end();
        if (slot != mSlots.end() && !mList[slot->second]) {
            mList[slot->second] = std::move(record);
        } else {
            (beforeTheList ? mBefore : mAfter).push_back(std::move(record));
        }
    }

    std::vector<TARN::MetadataRecord> Records() const {
        std::vector<TARN::MetadataRecord> records = mBefore;
        for (const auto& record : mList) {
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
            if (e.type == type && (e.language.empty() || e.language == language)) return &e;
        }
        return nullptr;
    }

    PlanState* mState;
    std::vector<Expected> mExpected;
    std::vector<std::optional<TARN::MetadataRecord>> mList;  // empty: a shorthand's place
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

// Titles, icons and wallpapers (`root` may lack any of them) with the list beside them.
std::vector<TARN::MetadataRecord> PlanRecords(const Field& root, const Field* propertyKind,
                                              PlanState* state) {
    RecordPlan plan(state);
    if (root.has("title")) ExpectTitles(root["title"], &plan);
    if (root.has("icons")) ExpectArtworks(root["icons"], kIconType, &plan);
    if (root.has("wallpapers")) ExpectArtworks(root["wallpapers"], kWallpaperType, &plan);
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
    shorthand.clear();
    if (root.has("icons")) ArtworkRecords(root["icons"], kIconType, state, &shorthand);
    if (root.has("wallpapers")) {
        ArtworkRecords(root["wallpapers"], kWallpaperType, state, &shorthand);
    }
    for (TARN::MetadataRecord& r : shorthand) plan.Put(std::move(r), false);
    return plan.Records();
}

bool HoldsTrackProperty(const std::vector<TARN::MetadataRecord>& records) {
    for (const TARN::MetadataRecord& r : records) {
        if (r.type == TARN::MetadataType::kTrackProperty) return true;
    }
    return false;
}

// The track's user metadata: its property record first, then titles, then its records. A
// track whose records hold a track property gets no other unless `property_kind` asks.
std::optional<TARN::UserMetadata> TrackMetadata(const Field& f,
                                                std::optional<uint32_t> propertyKind,
                                                PlanState* store) {
    static const Json kAbsent;
    const Field given = f.has("property_kind") ? f["property_kind"] : Field(kAbsent, "");
    std::vector<TARN::MetadataRecord> records =
        PlanRecords(f, f.has("property_kind") ? &given : nullptr, store);
    if (f.has("property_kind") || HoldsTrackProperty(records)) propertyKind = std::nullopt;
    if (propertyKind) records.insert(records.begin(), TARN::TrackPropertyRecord(*propertyKind));
    if (f.has("metadata")) CheckListSize(f["metadata"], records.size(), "records");
    TARN::UserMetadata usmt;
    if (!records.empty()) usmt.records = records;
    if (f.has("user_defined_types")) usmt.definitions = Definitions(f["user_defined_types"]);
    if (!usmt.records && !usmt.definitions) return std::nullopt;
    return usmt;
}

const std::initializer_list<const char*> kTrackFields = {"handler",
                                                         "handler_name",
                                                         "language",
                                                         "enabled",
                                                         "track_id",
                                                         "timescale",
                                                         "duration",
                                                         "width",
                                                         "height",
                                                         "channels",
                                                         "channel_configuration",
                                                         "program_config_element",
                                                         "property_kind",
                                                         "title",
                                                         "metadata",
                                                         "user_defined_types"};

TARN::TrackSpec Track(const Field& f, size_t position, PlanState* store) {
    f.expectObject(kTrackFields);
    TARN::TrackSpec track;
    track.handler = f.has("handler") ? f["handler"].fourcc() : "soun";
    if (f.has("handler_name")) track.handlerName = f["handler_name"].text();
    track.language = f.has("language") ? f["language"].language() : "und";
    track.enabled = f.has("enabled") ? f["enabled"].boolean() : true;
    track.trackId = IntegerOr<uint32_t>(f, "track_id", static_cast<uint32_t>(position + 1));
    track.mediaTimescale = IntegerOr<uint32_t>(f, "timescale", 48000);
    track.mediaDuration = VersionedIntegerOr(f, "duration", track.version, 0);
    track.width = static_cast<uint32_t>(IntegerOr<uint16_t>(f, "width", 0)) << 16;
    track.height = static_cast<uint32_t>(IntegerOr<uint16_t>(f, "height", 0)) << 16;
    if (f.has("channels")) {
        if (track.handler != "soun") f["channels"].fail("only audio tracks have channels");
        TARN::Mp4aSpec audio;
        audio.channelCount = f["channels"].integer<uint16_t>();
        const bool pce = f.has("program_config_element") && f["program_config_element"].boolean();
        if (pce) {
            if (audio.channelCount != 6) f["channels"].fail("a program_config_element is 5.1");
            audio.esds->decoderSpecificInfo = TARN::AudioSpecificConfigWithPce();
        } else {
            const uint8_t configuration = IntegerOr<uint8_t>(
                f, "channel_configuration",
                static_cast<uint8_t>(audio.channelCount == 8 ? 7 : audio.channelCount));
            audio.esds->decoderSpecificInfo = TARN::AudioSpecificConfig(2, 3, configuration);
        }
        track.audio.push_back(audio);
    }
    TARN::CompleteSampleDescriptions(&track);
    track.usmt = TrackMetadata(f, std::nullopt, store);
    return track;
}

// A manifest track over the media track with the same ID: only its metadata is taken, and
// what it says of the media is checked.
TARN::TrackSpec MediaTrackEntry(const Field& f, const MediaFile& media,
                                std::map<uint32_t, bool>* named, PlanState* store,
                                HeaderEdits* edits) {
    f.expectObject(kTrackFields);
    const uint32_t trackId = f["track_id"].integer<uint32_t>();
    const MediaTrack* found = nullptr;
    for (const MediaTrack& t : media.tracks) found = t.trackId == trackId ? &t : found;
    if (found == nullptr) f["track_id"].fail("names no track of the media");
    if ((*named)[trackId]) f["track_id"].fail("names a track an earlier entry names");
    (*named)[trackId] = true;
    const MediaTrack& t = *found;
    const std::string what = "track " + std::to_string(trackId);
    ExpectMedia(f, "handler", t.handler, what);
    // A language is compared as the library reads the media's; another one is written into
    // the track's media header.
    if (f.has("language")) {
        const std::string language = f["language"].language();
        if (language != t.language) edits->languages[trackId] = language;
    }
    ExpectMedia(f, "enabled", t.enabled, what);
    ExpectMedia(f, "timescale", t.timescale, what);
    ExpectMedia(f, "duration", t.duration, what);
    ExpectMedia(f, "width", t.width, what);
    ExpectMedia(f, "height", t.height, what);
    if (t.sampleEntry == "mp4a") ExpectMedia(f, "channels", t.channels, what);
    TARN::TrackSpec track;
    track.trackId = trackId;
    track.handler = t.handler;
    track.usmt = TrackMetadata(f, DefaultPropertyKind(t.handler), store);
    return track;
}

void MediaTracks(const Field& root, const MediaFile& media, PlanState* store, HeaderEdits* edits,
                 TARN::MovieSpec* movie) {
    movie->tracks.clear();
    std::map<uint32_t, bool> named;
    if (root.has("tracks")) {
        const Field tracks = root["tracks"];
        for (size_t i = 0; i < tracks.arraySize(); ++i) {
            movie->tracks.push_back(MediaTrackEntry(tracks.at(i), media, &named, store, edits));
        }
    }
    // Tracks the manifest leaves out still get the property record the queries need.
    for (const MediaTrack& t : media.tracks) {
        if (named[t.trackId]) continue;
        TARN::TrackSpec track;
        track.trackId = t.trackId;
        track.handler = t.handler;
        track.usmt =
            TrackMetadata(Field(Json::object(), ""), DefaultPropertyKind(t.handler), store);
        movie->tracks.push_back(track);
    }
}

// The movie's fields over media: what describes the media must agree with it, but for the
// dates, which are written into its headers.
void CheckMovieAgainstMedia(const Field& root, const MediaFile& media, HeaderEdits* edits) {
    const std::string what = "movie";
    if (!media.brand.empty()) ExpectMedia(root, "brand", media.brand, "file type");
    if (root.has("creation_time")) {
        const uint64_t time = root["creation_time"].integer<uint64_t>();
        if (time != media.creationTime) edits->creationTime = time;
    }
    if (root.has("modification_time")) {
        edits->modificationTime = root["modification_time"].integer<uint64_t>();
    }
    const bool widened = (edits->creationTime && *edits->creationTime > UINT32_MAX) ||
                         (edits->modificationTime && *edits->modificationTime > UINT32_MAX);
    ExpectMedia(root, "version", widened ? uint8_t{1} : media.movieVersion, what + " header");
    ExpectMedia(root, "timescale", media.timescale, what + " header");
    ExpectMedia(root, "duration", media.duration, what + " header");
    if (root.has("fragments")) root["fragments"].fail("comes from the media; remove it");
}

// The movie's records (its titles, icons and wallpapers among them) and its definitions; the
// sample index joins them once every track has stored its artworks.
TARN::UserMetadata MovieRecordsAndDefinitions(const Field& root, PlanState* store) {
    TARN::UserMetadata usmt;
    const std::vector<TARN::MetadataRecord> records = PlanRecords(root, nullptr, store);
    if (records.size() > TARN::kMaxListEntries) {
        const char* list = root.has("metadata") ? "metadata"
                           : root.has("icons")  ? "icons"
                                                : "title";
        root[list].fail("gives the movie " + std::to_string(records.size()) +
                        " records with its titles, icons and wallpapers; an MTDT atom holds at "
                        "most " +
                        std::to_string(TARN::kMaxListEntries));
    }
    if (!records.empty()) usmt.records = records;
    if (root.has("user_defined_types")) usmt.definitions = Definitions(root["user_defined_types"]);
    return usmt;
}

// The movie's headers and tracks, all from the manifest.
void MovieWithoutMedia(const Field& root, PlanState* store, TARN::TarnFileSpec* file) {
    TARN::MovieSpec& movie = file->movie;
    if (root.has("brand")) file->brand = root["brand"].fourcc();
    movie.version = Version(root);
    movie.creationTime = VersionedIntegerOr(root, "creation_time", movie.version, 0);
    movie.modificationTime = VersionedIntegerOr(root, "modification_time", movie.version, 0);
    movie.timescale = IntegerOr<uint32_t>(root, "timescale", 1000);
    movie.duration = VersionedIntegerOr(root, "duration", movie.version, 0);
    movie.tracks.clear();
    if (!root.has("tracks")) root.fail("needs \"tracks\": a Tarn movie has at least one track");
    const Field tracks = root["tracks"];
    for (size_t i = 0; i < tracks.arraySize(); ++i) {
        movie.tracks.push_back(Track(tracks.at(i), i, store));
    }
    if (movie.tracks.empty()) tracks.fail("must hold at least one track");
}

// The artworks the records stored become the MTSD atom, and the movie's sample index names
// them.
void StoreSamples(PlanState* store, TARN::UserMetadata* usmt, TARN::TarnFileSpec* file) {
    if (store->samples.empty()) return;
    usmt->sampleIndex =
        TARN::SampleIndex{0, 0, store->indexId, TARN::SampleEntries(store->samples)};
    file->mtsd = std::move(store->samples);
}

std::vector<std::string> NotCarried(const Field& list) {
    std::vector<std::string> notCarried;
    for (size_t i = 0; i < list.arraySize(); ++i) notCarried.push_back(list.at(i).text());
    return notCarried;
}

// {"version", "fragment_duration"}: the movie extends header.
TARN::MvexSpec MovieExtends(const Field& mehd) {
    mehd.expectObject({"version", "fragment_duration"});
    TARN::MvexSpec mvex;
    const uint8_t version = Version(mehd);
    mvex.mehd = TARN::MehdSpec{version, VersionedInteger(mehd["fragment_duration"], version)};
    return mvex;
}

// [{"version", "track_id", "times"}]: a track fragment random access atom per entry.
std::vector<TARN::TfraSpec> FragmentRandomAccess(const Field& list) {
    std::vector<TARN::TfraSpec> tfras;
    for (size_t i = 0; i < list.arraySize(); ++i) {
        const Field t = list.at(i);
        t.expectObject({"version", "track_id", "times"});
        TARN::TfraSpec tfra;
        tfra.version = t.has("version") ? Version(t) : 1;
        tfra.trackId = t["track_id"].integer<uint32_t>();
        const Field times = t["times"];
        for (size_t k = 0; k < times.arraySize(); ++k) {
            tfra.times.push_back(VersionedInteger(times.at(k), tfra.version));
        }
        tfras.push_back(tfra);
    }
    return tfras;
}

// The atoms of a fragmented movie a file without media may hold: {"mehd"?, "tfra"?}.
void Fragments(const Field& fragments, TARN::TarnFileSpec* file) {
    fragments.expectObject({"mehd", "tfra"});
    if (fragments.has("mehd")) file->movie.mvex = MovieExtends(fragments["mehd"]);
    if (fragments.has("tfra")) file->mfra = FragmentRandomAccess(fragments["tfra"]);
}

}  // namespace

ManifestPlan PlanFromManifest(const Json& manifest, const std::string& baseDir,
                              const MediaFile* media) {
    const Field root(manifest, "manifest");
    root.expectObject({"brand", "version", "creation_time", "modification_time", "timescale",
                       "duration", "profile", "tracks", "title", "metadata", "user_defined_types",
                       "icons", "wallpapers", "sample_index_id", "fragments", "not_carried"});
    ManifestPlan result;
    // The movie's records take their artworks first, then each track's, in order.
    PlanState store;
    store.indexId = IntegerOr<uint32_t>(root, "sample_index_id", 1);
    store.baseDir = baseDir;
    TARN::UserMetadata usmt = MovieRecordsAndDefinitions(root, &store);
    if (media != nullptr) {
        CheckMovieAgainstMedia(root, *media, &result.headers);
        MediaTracks(root, *media, &store, &result.headers, &result.file.movie);
    } else {
        MovieWithoutMedia(root, &store, &result.file);
    }
    if (root.has("profile")) {
        result.file.prof = Profile(root["profile"]);
        result.profileGiven = true;
    }
    StoreSamples(&store, &usmt, &result.file);
    if (usmt.records || usmt.definitions || usmt.sampleIndex) result.file.movie.usmt = usmt;
    result.warnings = std::move(store.warnings);
    if (root.has("not_carried")) result.notCarried = NotCarried(root["not_carried"]);
    if (media == nullptr && root.has("fragments")) Fragments(root["fragments"], &result.file);
    return result;
}

}  // namespace tarnmake
