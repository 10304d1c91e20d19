/*
 * Turns a parsed JSON manifest into a ManifestPlan: the file description for the writers, plus
 * header edits, warnings and notes. PlanFromManifest drives it and takes one of two ways for the
 * movie: without media, headers and tracks are built from the manifest; with media, tracks are
 * matched by ID and stated facts are compared with the media. One PlanState passes through the
 * record planning of the movie and then the tracks, gathering artworks and warnings. StoreSamples
 * must therefore come after the tracks, as it moves the artworks out. A fault throws
 * ManifestError, so no partial plan is returned.
 */
#include "tools/tarnmake/Manifest.h"

#include <map>

#include "tools/tarnmake/ManifestField.h"
#include "tools/tarnmake/ManifestRecords.h"

namespace tarnmake {

namespace {

using manifest::Definitions;
using manifest::Field;
using manifest::IntegerOr;
using manifest::Json;
using manifest::PlanRecords;
using manifest::PlanState;
using manifest::TrackMetadata;
using manifest::Version;
using manifest::VersionedInteger;
using manifest::VersionedIntegerOr;

// Builds the profile from a manifest object whose keys are all optional. Missing numbers read as
// 0, a missing list stays empty, and a missing pixel_aspect_ratio or values leaves what VprfRecord
// starts with.
TARN::ProfContents Profile(const Field& f) {
    f.expectObject({"version", "flags", "fprf", "aprfs", "vprfs"});
    TARN::ProfContents prof;
    prof.version = IntegerOr<uint8_t>(f, "version", 0);
    prof.flags = IntegerOr<uint32_t>(f, "flags", 0);
    // The integer read allows 32 bits, but the flags of a full atom share a word with the 8-bit
    // version. 16777215 passes and 16777216 fails.
    if (prof.flags > 0xFFFFFF) f["flags"].fail("must fit in 24 bits");
    prof.fprfValue = IntegerOr<uint32_t>(f, "fprf", 0);
    if (f.has("aprfs")) {
        const Field aprfs = f["aprfs"];
        for (size_t i = 0; i < aprfs.arraySize(); ++i) {
            const Field values = aprfs.at(i);
            // The length is checked before the loop because `at` reports a bad index with the JSON
            // library's exception, not with a ManifestError naming the field.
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
            // Width goes in the upper 16 bits and height in the lower: 320 by 240 gives
            // 0x014000F0. The cast comes before the shift because a uint16_t would be promoted to
            // int, and a width of 32768 or more would then reach the sign bit.
            record.visualSize = static_cast<uint32_t>(IntegerOr<uint16_t>(v, "width", 0)) << 16 |
                                IntegerOr<uint16_t>(v, "height", 0);
            if (v.has("pixel_aspect_ratio")) {
                const Field par = v["pixel_aspect_ratio"];
                if (par.arraySize() != 2) par.fail("must be [horizontal, vertical]");
                // Packed like the size, horizontal first: [4, 3] gives 0x00040003.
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
    // Leaving a key out claims nothing, so it passes. A key given as null counts as present and is
    // compared like other values.
    if (!object.has(key)) return;
    const Field given = object[key];
    // This compares JSON values: numbers match by value whether stored signed or unsigned, while
    // the string "48000" does not match the number 48000.
    if (given.value() != actual) {
        given.fail("is " + given.value().dump() + " where the media's " + what + " has " +
                   actual.dump() + " (the media is kept as it is)");
    }
}

// The kind of track property record a media track gets unless the manifest says otherwise.
std::optional<uint32_t> DefaultPropertyKind(const std::string& handler) {
    // Other handlers get no default kind. MediaTrackEntry and MediaTracks pass the result to
    // TrackMetadata; Track passes nullopt instead, so a track made without media gets no default
    // from here.
    if (handler == "vide" || handler == "soun") return TARN::TrackPropertyKind::kMedia;
    if (handler == "GRAP") return TARN::TrackPropertyKind::kGraphics;
    return std::nullopt;
}

// The keys a track entry may have, with or without media; expectObject refuses the rest. The array
// behind a namespace-scope initializer_list lives as long as the list, so it can be passed at run
// time.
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

// Builds a track from the manifest alone, with a default for whatever is left out: an enabled
// "soun" track in language "und" at 48000 units a second. `position` is the entry's index in the
// list and serves only for the default ID.
TARN::TrackSpec Track(const Field& f, size_t position, PlanState* store) {
    f.expectObject(kTrackFields);
    TARN::TrackSpec track;
    track.handler = f.has("handler") ? f["handler"].fourcc() : "soun";
    if (f.has("handler_name")) track.handlerName = f["handler_name"].text();
    track.language = f.has("language") ? f["language"].language() : "und";
    track.enabled = f.has("enabled") ? f["enabled"].boolean() : true;
    // IDs count from 1 because 0 is not a valid track ID: the entry at index 0 gets 1. The default
    // goes by position alone and takes no account of IDs given explicitly in other entries.
    track.trackId = IntegerOr<uint32_t>(f, "track_id", static_cast<uint32_t>(position + 1));
    track.mediaTimescale = IntegerOr<uint32_t>(f, "timescale", 48000);
    // A track entry has no "version" key, so the version TrackSpec starts with decides whether the
    // duration may use 64 bits.
    track.mediaDuration = VersionedIntegerOr(f, "duration", track.version, 0);
    // The track header holds sizes as 16.16 fixed point, so whole pixels go in the upper half: 320
    // becomes 20971520. Reading the value as 16 bits guarantees that the shift loses nothing.
    track.width = static_cast<uint32_t>(IntegerOr<uint16_t>(f, "width", 0)) << 16;
    track.height = static_cast<uint32_t>(IntegerOr<uint16_t>(f, "height", 0)) << 16;
    // An audio description is added only when channels are given.
    if (f.has("channels")) {
        if (track.handler != "soun") f["channels"].fail("only audio tracks have channels");
        TARN::Mp4aSpec audio;
        audio.channelCount = f["channels"].integer<uint16_t>();
        const bool pce = f.has("program_config_element") && f["program_config_element"].boolean();
        // With a program_config_element the channel layout is spelled out in the config itself, so
        // channel_configuration is not consulted.
        if (pce) {
            if (audio.channelCount != 6) f["channels"].fail("a program_config_element is 5.1");
            audio.esds->decoderSpecificInfo = TARN::AudioSpecificConfigWithPce();
        } else {
            // MPEG-4 channel configurations equal the channel count up to six, but eight channels
            // are configuration 7. So 2 channels default to 2 and 8 channels to 7; a
            // channel_configuration in the manifest takes precedence.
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
    // Required here, unlike in Track: the ID is the only link to the media track, and the entry's
    // position plays no part.
    const uint32_t trackId = f["track_id"].integer<uint32_t>();
    const MediaTrack* found = nullptr;
    // The scan runs to the end without stopping, so the last track with the ID would be the one
    // kept.
    for (const MediaTrack& t : media.tracks) found = t.trackId == trackId ? &t : found;
    if (found == nullptr) f["track_id"].fail("names no track of the media");
    // The lookup inserts false for an ID not seen before, so only a repeated one fails.
    // MediaTracks later reads the same map to find the tracks no entry named.
    if ((*named)[trackId]) f["track_id"].fail("names a track an earlier entry names");
    (*named)[trackId] = true;
    const MediaTrack& t = *found;
    const std::string what = "track " + std::to_string(trackId);
    ExpectMedia(f, "handler", t.handler, what);
    // A language is compared as the library reads the media's; another one is written into
    // the track's media header.
    if (f.has("language")) {
        const std::string language = f["language"].language();
        // An equal language records no edit, which lets HeaderEdits stay empty when the manifest
        // merely repeats what the media holds.
        if (language != t.language) edits->languages[trackId] = language;
    }
    ExpectMedia(f, "enabled", t.enabled, what);
    ExpectMedia(f, "timescale", t.timescale, what);
    ExpectMedia(f, "duration", t.duration, what);
    // Width and height are compared as the media reader gives them, without the 16-bit shift Track
    // applies.
    ExpectMedia(f, "width", t.width, what);
    ExpectMedia(f, "height", t.height, what);
    // The channel count is compared only for an mp4a sample entry.
    if (t.sampleEntry == "mp4a") ExpectMedia(f, "channels", t.channels, what);
    TARN::TrackSpec track;
    track.trackId = trackId;
    track.handler = t.handler;
    // The default kind follows the media's handler. The handler in the manifest, if there is one,
    // has already been found equal.
    track.usmt = TrackMetadata(f, DefaultPropertyKind(t.handler), store);
    return track;
}

// Fills the movie's tracks with the manifest's entries in their order, then the unnamed media
// tracks in media order. With media tracks 1, 2 and 3 and a manifest naming only 3, the result is
// 3, 1, 2. Artworks are stored in the same order, since planning an entry is what stores them.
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
        // The temporary Field refers to a temporary empty object, and both last until this full
        // expression ends. Storing the Field in a variable first would leave it pointing at a
        // destroyed object.
        track.usmt =
            TrackMetadata(Field(Json::object(), ""), DefaultPropertyKind(t.handler), store);
        movie->tracks.push_back(track);
    }
}

// The movie's fields over media: what describes the media must agree with it, but for the
// dates, which are written into its headers.
void CheckMovieAgainstMedia(const Field& root, const MediaFile& media, HeaderEdits* edits) {
    const std::string what = "movie";
    // An empty brand means there is nothing to compare with, so a brand in the manifest is then
    // accepted unchecked.
    if (!media.brand.empty()) ExpectMedia(root, "brand", media.brand, "file type");
    if (root.has("creation_time")) {
        const uint64_t time = root["creation_time"].integer<uint64_t>();
        // A creation time equal to the media's makes no edit. A modification time is recorded
        // whenever it is given, equal or not.
        if (time != media.creationTime) edits->creationTime = time;
    }
    if (root.has("modification_time")) {
        edits->modificationTime = root["modification_time"].integer<uint64_t>();
    }
    // A time above 4294967295 needs a version 1 header, which ApplyHeaderEdits will make. So with
    // a creation_time of 4294967296 over a version 0 movie, a manifest that states a version must
    // say 1, the version after the edit, not the 0 the media has now.
    const bool widened = (edits->creationTime && *edits->creationTime > UINT32_MAX) ||
                         (edits->modificationTime && *edits->modificationTime > UINT32_MAX);
    ExpectMedia(root, "version", widened ? uint8_t{1} : media.movieVersion, what + " header");
    ExpectMedia(root, "timescale", media.timescale, what + " header");
    ExpectMedia(root, "duration", media.duration, what + " header");
    // Refused here, so PlanFromManifest reads fragments only when there is no media.
    if (root.has("fragments")) root["fragments"].fail("comes from the media; remove it");
}

// The movie's records (its titles, icons and wallpapers among them) and its definitions; the
// sample index joins them once every track has stored its artworks.
TARN::UserMetadata MovieRecordsAndDefinitions(const Field& root, PlanState* store) {
    TARN::UserMetadata usmt;
    const std::vector<TARN::MetadataRecord> records = PlanRecords(root, nullptr, store);
    // The limit applies to the combined list, because all these records go into one atom with a
    // 16-bit count.
    if (records.size() > TARN::kMaxListEntries) {
        const char* list = root.has("metadata") ? "metadata"
                           : root.has("icons")  ? "icons"
                                                : "title";
        root[list].fail("gives the movie " + std::to_string(records.size()) +
                        " records with its titles, icons and wallpapers; an MTDT atom holds at "
                        "most " +
                        std::to_string(TARN::kMaxListEntries));
    }
    // Records stay unset when there are none, so that PlanFromManifest can tell a movie without
    // metadata and attach no user metadata to it.
    if (!records.empty()) usmt.records = records;
    if (root.has("user_defined_types")) usmt.definitions = Definitions(root["user_defined_types"]);
    return usmt;
}

// The movie's headers and tracks, all from the manifest.
void MovieWithoutMedia(const Field& root, PlanState* store, TARN::TarnFileSpec* file) {
    TARN::MovieSpec& movie = file->movie;
    if (root.has("brand")) file->brand = root["brand"].fourcc();
    // The version is read before the times and the duration because it sets their range:
    // 5000000000 is accepted with version 1 and refused with version 0.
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
    // Catches "tracks": [], which passes the presence test above and runs the loop zero times.
    if (movie.tracks.empty()) tracks.fail("must hold at least one track");
}

// The artworks the records stored become the MTSD atom, and the movie's sample index names
// them.
void StoreSamples(PlanState* store, TARN::UserMetadata* usmt, TARN::TarnFileSpec* file) {
    // Without artworks, neither the index nor the MTSD atom is made.
    if (store->samples.empty()) return;
    // The index entries must be computed before the samples are moved into the file below;
    // afterwards there would be nothing to list.
    usmt->sampleIndex =
        TARN::SampleIndex{0, 0, store->indexId, TARN::SampleEntries(store->samples)};
    file->mtsd = std::move(store->samples);
}

// Copies the notes in order. An entry that isn't a string throws with its place, such as
// manifest.not_carried[2].
std::vector<std::string> NotCarried(const Field& list) {
    std::vector<std::string> notCarried;
    for (size_t i = 0; i < list.arraySize(); ++i) notCarried.push_back(list.at(i).text());
    return notCarried;
}

// {"version", "fragment_duration"}: the movie extends header.
TARN::MvexSpec MovieExtends(const Field& mehd) {
    mehd.expectObject({"version", "fragment_duration"});
    TARN::MvexSpec mvex;
    // Defaults to 0, so a fragment_duration above 32 bits needs "version": 1 stated. The duration
    // itself is required.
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
        // The default is 1 here, not the 0 that Version gives, so times may use 64 bits unless the
        // entry asks for version 0.
        tfra.version = t.has("version") ? Version(t) : 1;
        tfra.trackId = t["track_id"].integer<uint32_t>();
        const Field times = t["times"];
        for (size_t k = 0; k < times.arraySize(); ++k) {
            // The entry's version applies to its whole list of times, which is why it is settled
            // before this loop.
            tfra.times.push_back(VersionedInteger(times.at(k), tfra.version));
        }
        tfras.push_back(tfra);
    }
    return tfras;
}

// The atoms of a fragmented movie a file without media may hold: {"mehd"?, "tfra"?}.
void Fragments(const Field& fragments, TARN::TarnFileSpec* file) {
    fragments.expectObject({"mehd", "tfra"});
    // The two are independent: either may be given alone, and an absent one leaves the file's own
    // setting alone.
    if (fragments.has("mehd")) file->movie.mvex = MovieExtends(fragments["mehd"]);
    if (fragments.has("tfra")) file->mfra = FragmentRandomAccess(fragments["tfra"]);
}

}  // namespace

// `manifest` must outlive the call's Fields, which refer into it; the plan itself is returned by
// value. A null `media` selects the way that builds the movie from the manifest.
ManifestPlan PlanFromManifest(const Json& manifest, const std::string& baseDir,
                              const MediaFile* media) {
    const Field root(manifest, "manifest");
    // Checked before anything is planned, so a misspelt key fails at once and no artwork is taken
    // for it.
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
    // profileGiven records that the profile was stated, since an object with only zeros would
    // otherwise look like one left out.
    if (root.has("profile")) {
        result.file.prof = Profile(root["profile"]);
        result.profileGiven = true;
    }
    // Adds the sample index to `usmt`, so it has to precede the test below: a movie whose only
    // artworks belong to tracks gets user metadata through the index alone.
    StoreSamples(&store, &usmt, &result.file);
    if (usmt.records || usmt.definitions || usmt.sampleIndex) result.file.movie.usmt = usmt;
    // Moved out only after the movie and its tracks are planned, as both write to the same store.
    result.warnings = std::move(store.warnings);
    if (root.has("not_carried")) result.notCarried = NotCarried(root["not_carried"]);
    if (media == nullptr && root.has("fragments")) Fragments(root["fragments"], &result.file);
    return result;
}

}  // namespace tarnmake
