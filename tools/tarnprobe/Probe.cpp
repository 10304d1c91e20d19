/*
 * Turns one media file into a report model, then has the requested icon and artwork files written
 * from it. The path is checked first, a retriever is opened on the file or a window of it, and its
 * answers are copied into plain structs, so the report outlives the retriever. Two views of the
 * same movie are combined: the retriever's answers, and the parsed tree behind it, which gives
 * values as stored. A refused file still yields its keys and a reason, and one refused for a
 * missing atom is parsed a second time to see whether it holds a plain movie. FileSources carries
 * what the writing step needs besides the printed report.
 */
#include "tools/tarnprobe/Probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "atoms/FormatConstants.h"
#include "atoms/ResultCodes.h"
#include "atoms/TarnMpeg4File.h"
#include "base/TarnFile.h"
#include "base/platform/VideoFrame.h"
#include "retriever/TarnMetadataRetriever.h"
#include "retriever/TarnMetadataRetrieverInterface.h"
#include "retriever/TreeLookups.h"
#include "tools/common/Utf16.h"
#include "tools/tarnprobe/ArtworkFiles.h"
#include "tools/tarnprobe/ProbeLog.h"

namespace tarnprobe {

namespace {

using TARN::ByteStream;
using TARN::KelList;
using TARN::LanguageISO6392T;
using TARN::StringUTF16BE;
using Retriever = TARN::TarnMetadataRetrieverInterface;
using TreeRecord = TARN::MtdtAtom::Metadata;

// Held as int because the retriever's artwork calls take the type that way; ArtworkRecordsOf casts
// it back to compare it with a record's unsigned type.
constexpr int kIconType = TARN::MetadataType::kIconImage;
constexpr int kWallpaperType = TARN::MetadataType::kWallpaper;

// Keeps "no value" (null) apart from an empty string, and copies the text so that the result does
// not depend on the library's pointer.
std::optional<std::string> TextOrNull(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

std::string Utf8Of(const StringUTF16BE& text) {
    return tarntools::Utf16BeToUtf8(reinterpret_cast<const uint8_t*>(text.Ref()), text.Len());
}

// The text of each key; all null without a retriever.
std::vector<std::pair<KeyName, std::optional<std::string>>> Keys(
    Retriever* retriever, const std::vector<KeyName>& names) {
    std::vector<std::pair<KeyName, std::optional<std::string>>> keys;
    keys.reserve(names.size());
    // One entry per requested name, in the order given, also when its value is null: a reader can
    // match the result to `names` by position.
    for (const KeyName& key : names) {
        keys.emplace_back(key, retriever != nullptr
                                   ? TextOrNull(retriever->extractMetadata(key.code))
                                   : std::nullopt);
    }
    return keys;
}

std::optional<Profile> ProfileOf(Retriever* retriever) {
    TARN::UuidProfAtom* prof = retriever->extractTarnProfile();
    if (prof == nullptr) return std::nullopt;
    Profile profile;
    profile.version = prof->version;
    profile.flags = prof->flags;
    // An absent fprf, aprf list or vprf list is no failure: the field keeps its default or the
    // vector stays empty, and the rest of the profile is still reported.
    if (prof->fprf != nullptr) profile.fprf = prof->fprf->value;
    for (unsigned i = 0; prof->aprfs != nullptr && i < prof->aprfs->Count(); ++i) {
        const auto* aprf = prof->aprfs->Get(i);
        profile.aprfs.emplace_back(aprf->values, aprf->values + 8);
    }
    for (unsigned i = 0; prof->vprfs != nullptr && i < prof->vprfs->Count(); ++i) {
        const auto* vprf = prof->vprfs->Get(i);
        Vprf v;
        v.id = vprf->id;
        // Both packed fields hold two 16-bit halves, the horizontal one on top: a visualSize of
        // 0x07800438 gives width 0x0780 = 1920 and height 0x0438 = 1080.
        v.width = vprf->visualSize >> 16;
        v.height = vprf->visualSize & 0xFFFF;
        v.parHorizontal = vprf->pixelAspectRatio >> 16;
        v.parVertical = vprf->pixelAspectRatio & 0xFFFF;
        v.values.assign(vprf->values, vprf->values + 7);
        profile.vprfs.push_back(std::move(v));
    }
    return profile;
}

// `index` must not be null, which both callers check first. A null set list gives no sets, and a
// set with a null point list is kept with no points, so the number of sets stays as in the file.
std::vector<ChapterSet> ChapterSetsOf(const TARN::MtdtAtom::Metadata::ChapterIndex* index) {
    std::vector<ChapterSet> sets;
    for (unsigned i = 0; index->sets != nullptr && i < index->sets->Count(); ++i) {
        const auto* set = index->sets->Get(i);
        ChapterSet s{set->value1, set->value2, {}};
        for (unsigned k = 0; set->points != nullptr && k < set->points->Count(); ++k) {
            s.points.push_back(set->points->Get(k)->value);
        }
        sets.push_back(std::move(s));
    }
    return sets;
}

// The value bytes of a record the library keeps as UTF-16 text. The text block holds the
// value's bytes as read, then zeros: its units and the terminator unit after them hold all of
// them but a final zero byte of an odd count that ends in two zero bytes.
std::vector<uint8_t> StoredTextBytes(const TreeRecord& r) {
    // A record whose size is smaller than its own head has no value bytes; testing that first
    // keeps MetadataSize() from being asked about such a record.
    const size_t size = r.size >= TARN::kRecordHeadSize ? r.MetadataSize() : 0;
    const auto* block = reinterpret_cast<const uint8_t*>(r.text->Ref());
    const size_t held = (static_cast<size_t>(r.text->Len()) + 1) * 2;
    // The smaller of the two sizes bounds the copy to what the text block holds, and the resize
    // then restores the stored length. With Len() 1 and a value of 5 bytes, held is 4: four bytes
    // are copied and the fifth is added back as zero.
    std::vector<uint8_t> bytes(block, block + std::min(size, held));
    bytes.resize(size, 0);
    return bytes;
}

// The number the library stored as decimal text (records of the number types, encoding 0).
std::optional<int64_t> StoredNumber(const TreeRecord& r, const std::string& text) {
    const bool numeric = r.type == TARN::MetadataType::kSigned16 ||
                         r.type == TARN::MetadataType::kUnsigned32A ||
                         r.type == TARN::MetadataType::kUnsigned32B;
    if (!numeric || r.encodingType != 0) return std::nullopt;
    int64_t value = 0;
    // from_chars stops at the first character that is not part of the number and still reports
    // success, so the end pointer is compared too: "12a" gives 12 with `end` at the "a" and is
    // rejected. Empty text and a number too large for 64 bits come back as errors. On nullopt,
    // RecordOf keeps the raw bytes instead.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// One record of an MTDT as the model holds it; its rank among those of its type is the
// caller's.
Record RecordOf(const TreeRecord& r, TARN::TarnMetadataRetriever* plain, bool artworkBytes) {
    Record record;
    record.type = r.type;
    record.language = r.language.code;
    // Only the low 15 bits are the language; the top bit is carried apart as languageFlag, in the
    // same way as for definitions.
    record.packedLanguage = r.packedLanguage & 0x7FFF;
    record.languageFlag = r.languageFlag != 0;
    record.encoding = r.encodingType;
    // The first of the record's pointers that is set decides its kind, in this order: track
    // property, chapter index, artwork sample, text, binary data. When none is set, the kind keeps
    // its default and only the common fields above are filled.
    if (r.trackProperty != nullptr) {
        record.kind = RecordKind::kTrackProperty;
        record.propertyKind = r.trackProperty->kind;
        record.propertyExtra1 = r.trackProperty->extra1;
        record.propertyExtra2 = r.trackProperty->extra2;
    } else if (r.chapterIndex != nullptr) {
        record.kind = RecordKind::kChapterIndex;
        record.chapters = ChapterSetsOf(r.chapterIndex);
    } else if (r.metadataSample != nullptr) {
        record.kind = RecordKind::kArtwork;
        const auto* sample = r.metadataSample;
        record.selectionFlag = sample->artworkSelectionFlag;
        for (unsigned k = 0; sample->artworks != nullptr && k < sample->artworks->Count(); ++k) {
            const auto* art = sample->artworks->Get(k);
            record.references.push_back({art->id, art->sampleNumber});
        }
        KelList<ByteStream> artworks;
        // The bytes are assigned only when they were asked for, a plain retriever exists and the
        // extraction succeeded. Otherwise the record still lists its references, without bytes.
        if (artworkBytes && plain != nullptr &&
            plain->extractTarnArtwork(r.metadataSample, &artworks)) {
            std::vector<std::vector<uint8_t>> bytes;
            for (unsigned k = 0; k < artworks.Count(); ++k) {
                const ByteStream* art = artworks.Get(k);
                // Copied, because the extracted list is local to this branch.
                bytes.emplace_back(art->Ref(), art->Ref() + art->Size());
            }
            record.artworkBytes = std::move(bytes);
        }
    } else if (r.text != nullptr) {
        record.kind = RecordKind::kText;
        record.text = Utf8Of(*r.text);
        record.number = StoredNumber(r, record.text);
        // The raw bytes are kept only where no number could be read, so a text record carries its
        // value either as `number` or as stored bytes, next to the readable text.
        if (!record.number) record.value = StoredTextBytes(r);
    } else if (r.binaryData != nullptr) {
        record.kind = RecordKind::kBinary;
        record.value.assign(r.binaryData, r.binaryData + r.MetadataSize());
    }
    return record;
}

// Every record of one MTDT in file order, each with its rank among the records of its type.
std::vector<Record> RecordsOf(const TARN::MtdtAtom* mtdt, TARN::TarnMetadataRetriever* plain,
                              bool artworkBytes) {
    std::vector<Record> records;
    // No MTDT at this level, or one without a list, is an ordinary case and gives no records.
    if (mtdt == nullptr || mtdt->metadataList == nullptr) return records;
    const auto* list = mtdt->metadataList;
    records.reserve(list->Count());
    // Each record's rank is the count of its type so far, kept sorted by type: a list of 65,535
    // records ranks in n log n, not in n squared.
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    for (unsigned i = 0; i < list->Count(); ++i) {
        Record record = RecordOf(*list->Get(i), plain, artworkBytes);
        // `seen` holds (type, count) pairs. Searching for (type, 0) finds the pair of that type
        // whatever its count, since no pair of the type sorts before it. Types 5, 3, 5 get ranks
        // 0, 0, 1, and `seen` ends as (3,1), (5,2).
        auto at = std::lower_bound(seen.begin(), seen.end(), std::make_pair(record.type, 0u));
        if (at == seen.end() || at->first != record.type) at = seen.insert(at, {record.type, 0u});
        // The post-increment hands out the count before this record, so ranks start at 0.
        // ArtworkRecordsOf passes this rank to the retriever as the item number, so the list has
        // to be walked in file order.
        record.item += at->second++;
        records.push_back(std::move(record));
    }
    return records;
}

// Joins two sources by position: the retriever's lists of types, languages and descriptions, and
// the definitions stored in the tree. Index 0 is the movie, higher ones are tracks by their place
// in the file.
std::vector<Definition> DefinitionsOf(Retriever* retriever, const TARN::TarnMpeg4File* tree,
                                      int trackIndex) {
    std::vector<Definition> result;
    KelList<uint32_t> types;
    KelList<LanguageISO6392T> languages;
    KelList<StringUTF16BE> descriptions;
    if (!retriever->extractTarnUserDefinedMetadataType(trackIndex, &types)) return result;
    // The results of these two calls are not tested: the type list sets the number of definitions,
    // and the index checks in the loop leave a language or description at its default when its
    // list is shorter.
    retriever->extractTarnUserDefinedMetadataTypeLanguage(trackIndex, &languages);
    retriever->extractTarnUserDefinedMetadataTypeDescription(trackIndex, &descriptions);
    const TARN::MtdfAtom* mtdf = TARN::DefinitionsAt(tree, trackIndex);
    for (unsigned i = 0; i < types.Count(); ++i) {
        Definition d;
        d.type = *types.Get(i);
        if (i < languages.Count()) d.language = languages.Get(i)->code;
        if (i < descriptions.Count()) d.description = Utf8Of(*descriptions.Get(i));
        if (mtdf != nullptr && mtdf->definitions != nullptr && i < mtdf->definitions->Count()) {
            const auto* stored = mtdf->definitions->Get(i);
            // The stored 16 bits are split into a 15-bit language and a flag in the top bit:
            // 0xD5C4 gives language 0x55C4 with the flag set.
            d.packedLanguage = stored->packedLanguage & 0x7FFF;
            d.languageFlag = (stored->packedLanguage & 0x8000) != 0;
            d.encoding = stored->encodingType;
            // The size comes from the file, so it is bounded on both sides: a definition smaller
            // than its head counts as having no description, and a larger one is cut at the
            // capacity of the description array.
            const size_t size =
                stored->size >= TARN::kRecordHeadSize
                    ? std::min<size_t>(stored->DescriptionSize(), sizeof(stored->description))
                    : 0;
            d.descriptionBytes.assign(stored->description, stored->description + size);
        }
        result.push_back(std::move(d));
    }
    return result;
}

// Nullopt means that there is no sample index at this level. One that exists without a header or
// sample list is still returned, with default values or no samples.
std::optional<SampleIndex> SampleIndexOf(const TARN::TarnMpeg4File* tree, int index) {
    const TARN::UuidUsmtAtom* usmt = TARN::UserMetadataAt(tree, index);
    if (usmt == nullptr || usmt->mtsm == nullptr) return std::nullopt;
    SampleIndex result;
    if (const TARN::MthdAtom* mthd = usmt->mtsm->mthd) {
        result.value1 = mthd->value1;
        result.value2 = mthd->value2;
        result.id = mthd->id;
    }
    const TARN::MdstAtom* mdst = usmt->mtsm->mdst;
    for (unsigned i = 0; mdst != nullptr && mdst->samples != nullptr && i < mdst->samples->Count();
         ++i) {
        const auto* sample = mdst->samples->Get(i);
        result.samples.push_back({sample->value, sample->offset, sample->size});
    }
    return result;
}

// `records` must be the movie's own list from RecordsOf, since its ranks are used as the
// retriever's item numbers. Each record of the wanted type gives one result, even when its
// artworks cannot be extracted, so that it still shows up in the report.
std::vector<ArtworkRecord> ArtworkRecordsOf(Retriever* retriever,
                                            const std::vector<Record>& records, int type,
                                            bool keepBytes) {
    std::vector<ArtworkRecord> result;
    for (const Record& r : records) {
        if (r.type != static_cast<uint32_t>(type)) continue;
        const int rank = static_cast<int>(r.item);
        ArtworkRecord record;
        record.item = r.item;
        record.language = r.language;
        uint32_t flag = 0;
        // Taken over only when the call succeeds, so a missing flag is not reported as a flag of
        // 0.
        if (retriever->extractTarnArtworkSelectionFlag(type, rank, &flag)) {
            record.selectionFlag = flag;
        }
        KelList<ByteStream> artworks;
        const int found = type == kIconType ? retriever->extractTarnIconImage(rank, &artworks)
                                            : retriever->extractTarnWallpaper(rank, &artworks);
        for (unsigned i = 0; found && i < artworks.Count(); ++i) {
            const ByteStream* art = artworks.Get(i);
            Artwork artwork;
            artwork.size = art->Size();
            artwork.format = SniffArtwork(art->Ref(), art->Size());
            // Size and format are enough for the report; the bytes are held in memory only when
            // artworks are to be written to a directory.
            if (keepBytes) artwork.bytes.assign(art->Ref(), art->Ref() + art->Size());
            record.artworks.push_back(std::move(artwork));
        }
        result.push_back(std::move(record));
    }
    return result;
}

// A handler type as its four characters.
std::string HandlerText(uint32_t handler) {
    // Zero stands for no handler and gives empty text rather than four NUL characters.
    if (handler == 0) return "";
    std::string text;
    // The highest byte comes first, as in the file: 0x76696465 becomes "vide".
    for (int shift = 24; shift >= 0; shift -= 8)
        text.push_back(static_cast<char>(handler >> shift));
    return text;
}

TrackType TypeOf(TARN::MtdtAtom::Metadata::TrackProperty::TrackTypes type) {
    using Property = TARN::MtdtAtom::Metadata::TrackProperty;
    switch (type) {
        case Property::TRACK_TYPE_VIDEO:
            return TrackType::kVideo;
        case Property::TRACK_TYPE_AUDIO:
            return TrackType::kAudio;
        case Property::TRACK_TYPE_GRAPHICS:
            return TrackType::kGraphics;
        // A track type added to the library later also lands here and is reported as "other".
        default:
            return TrackType::kOther;
    }
}

// A missing track, tkhd or mdhd leaves the matching fields at their defaults, so the caller needs
// no checks of its own.
TrackHeaders HeadersOf(const TARN::TrakAtom* trak) {
    TrackHeaders headers;
    if (trak == nullptr) return headers;
    if (const TARN::TkhdAtom* tkhd = trak->tkhd) {
        headers.trackId = tkhd->trackId;
        // Bit 0 of the tkhd flags is "track enabled" in the MP4 format.
        headers.enabled = (tkhd->flags & 1) != 0;
        // Track width and height are 16.16 fixed point; the shift drops the fraction, so
        // 0x07800000 becomes 1920.
        headers.width = tkhd->width >> 16;
        headers.height = tkhd->height >> 16;
    }
    if (const TARN::MdhdAtom* mdhd = trak->mdia != nullptr ? trak->mdia->mdhd : nullptr) {
        headers.language = mdhd->language.code;
        headers.timescale = mdhd->timescale;
        headers.duration = mdhd->duration;
    }
    return headers;
}

// The channel count of the first MP4 audio entry of a track's sample descriptions.
std::optional<uint32_t> ChannelsOf(const TARN::Vector<TARN::StsdAtom::SampleEntry*>* entries) {
    for (size_t i = 0; entries != nullptr && i < entries->size(); ++i) {
        const TARN::StsdAtom::SampleEntry* entry = (*entries)[i];
        // The type has to be tested before the cast below: only an entry of the MP4 audio type has
        // a channelCount.
        if (entry != nullptr && entry->type == TARN::StsdAtom::SampleEntry::TYPE_MP4_AUDIO) {
            return static_cast<const TARN::StsdAtom::MP4AudioSampleEntry*>(entry)->channelCount;
        }
    }
    return std::nullopt;
}

// Takes the entries straight from a parsed tree, for a movie that no retriever accepted. Any
// missing atom on the way gives null, which ChannelsOf accepts. The pointer refers into the tree
// and is valid only as long as the tree is.
const TARN::Vector<TARN::StsdAtom::SampleEntry*>* EntriesOf(const TARN::TrakAtom* trak) {
    const TARN::MdiaAtom* mdia = trak != nullptr ? trak->mdia : nullptr;
    const TARN::MinfAtom* minf = mdia != nullptr ? mdia->minf : nullptr;
    const TARN::StblAtom* stbl = minf != nullptr ? minf->stbl : nullptr;
    return stbl != nullptr && stbl->stsd != nullptr ? &stbl->stsd->entries : nullptr;
}

// The visible tracks; the track ID, language and type are the library's track property
// answers (a track without a property record is of type "other").
std::vector<Track> TracksOf(Retriever* retriever, const TARN::TarnMpeg4File* tree,
                            TARN::TarnMetadataRetriever* plain, bool forManifest) {
    std::vector<Track> tracks;
    const uint32_t count = retriever->getTarnMetadataTrackCount();
    for (uint32_t visible = 1; visible <= count; ++visible) {
        const int index = static_cast<int>(visible);
        Track track;
        track.index = visible;
        // Two numberings start at 1 and must not be mixed. The retriever counts the tracks it
        // shows, the tree all tracks in the file: if the second of three is hidden, visible track
        // 2 is file track 3. Retriever questions about a track's property and sample entries take
        // `index`; tree lookups take `fileIndex`.
        track.fileIndex = TARN::OriginalTrackIndexOf(retriever, index);
        const TARN::TrakAtom* trak = TARN::TrakAt(tree, track.fileIndex);
        if (const auto* property = retriever->extractTarnTrackProperty(index)) {
            track.trackId = property->trackId;
            track.type = TypeOf(property->trackType);
            track.language = property->language.code;
            track.propertyKind = property->kind;
        }
        track.handler = HandlerText(TARN::HandlerTypeOf(trak));
        track.channels = ChannelsOf(retriever->extractSampleEntries(index));
        track.records = RecordsOf(TARN::RecordsAt(tree, track.fileIndex), plain, forManifest);
        if (forManifest) {
            track.headers = HeadersOf(trak);
            track.definitions = DefinitionsOf(retriever, tree, track.fileIndex);
            track.sampleIndex = SampleIndexOf(tree, track.fileIndex);
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

// Reads the values as stored in mvhd, while MovieOf's duration, timescale and creation time are
// the retriever's answers. It accepts a null tree and works for a starter movie too.
std::optional<MovieHeader> MovieHeaderOf(const TARN::TarnMpeg4File* tree) {
    if (tree == nullptr || tree->moov == nullptr || tree->moov->mvhd == nullptr) {
        return std::nullopt;
    }
    const TARN::MvhdAtom& mvhd = *tree->moov->mvhd;
    return MovieHeader{mvhd.version, mvhd.creationTime, mvhd.timescale, mvhd.duration};
}

std::string BrandOf(const TARN::TarnMpeg4File* tree) {
    if (tree == nullptr || tree->ftyp == nullptr) return "";
    // The brand is four bytes without a terminator, so the length is given explicitly.
    return std::string(reinterpret_cast<const char*>(tree->ftyp->majorBrand), 4);
}

Movie MovieOf(Retriever* retriever, const TARN::TarnMpeg4File* tree,
              TARN::TarnMetadataRetriever* plain, const ProbeOptions& options) {
    Movie movie;
    int64_t duration = 0;
    uint32_t timescale = 0;
    // Duration and timescale are set together or not at all, as the one means nothing without the
    // other.
    if (retriever->extractTarnMovieDurationAndTimescale(&duration, &timescale)) {
        movie.duration = duration;
        movie.timescale = timescale;
    }
    uint32_t created = 0;
    if (retriever->extractTarnMovieCreationTime(&created)) movie.creationTime = created;
    movie.profile = ProfileOf(retriever);
    // Index 0 asks for the movie's own records. They must be gathered before the icons and
    // wallpapers below, which are looked up by the ranks set here.
    movie.records = RecordsOf(TARN::RecordsAt(tree, 0), plain, options.forManifest);
    movie.definitions = DefinitionsOf(retriever, tree, 0);
    if (const auto* index = retriever->extractTarnChapterIndex()) {
        movie.chapters = ChapterSetsOf(index);
    }
    const bool keepBytes = !options.artworksDir.empty();
    movie.icons = ArtworkRecordsOf(retriever, movie.records, kIconType, keepBytes);
    movie.wallpapers = ArtworkRecordsOf(retriever, movie.records, kWallpaperType, keepBytes);
    if (options.forManifest) {
        movie.header = MovieHeaderOf(tree);
        movie.sampleIndex = SampleIndexOf(tree, 0);
        movie.brand = BrandOf(tree);
    }
    return movie;
}

std::optional<DefaultTracks> DefaultTracksOf(Retriever* retriever) {
    int audio = 0;
    int graphics = 0;
    // A failed lookup gives a DefaultTracks with default values, not nullopt. The report's field
    // thus stays empty only when the question was never put, as for a refused file.
    if (!retriever->extractTarnDefaultTrackID(&audio, &graphics)) return DefaultTracks{};
    return DefaultTracks{audio, graphics};
}

// Why the library refused the file: the result code of its parse, when it parsed the file.
Refusal RefusalOf(const Retriever* retriever) {
    int code = 0;
    // Without a parse there is no code, and the empty code also keeps GatherPlainMovie from
    // looking at the file again.
    if (!TARN::LastParseResultOf(retriever, &code)) {
        return {std::nullopt, "unreadable", "the library could not read the data source"};
    }
    const TARN::ResultCodeInfo* info = TARN::LookupResultCode(code);
    return {code, info != nullptr ? info->name : "unknown",
            info != nullptr ? info->description : "a code no parser returns"};
}

// With a code the text reads "code name (description)"; without one the number is left out, as in
// "unreadable (the library could not read the data source)".
std::string RefusalText(const Refusal& refusal) {
    std::string text;
    if (refusal.code) text = std::to_string(*refusal.code) + " ";
    return text + refusal.name + " (" + refusal.description + ")";
}

// The descriptor of the window, or -1; not blocking on a pipe put in the file's place since
// it was looked at.
int OpenWindowFile(const std::string& path) {
    // Opening a pipe for reading would otherwise wait for a writer. The type is then checked on
    // the open descriptor, not on the path, so it holds for the very file that will be read, and
    // the flag is cleared again for normal reads.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Returns the library's answer, where the caller takes 1 as accepted; a window file that cannot be
// opened counts as refused with 0.
int OpenSource(Retriever* retriever, const std::string& path, const ProbeOptions& options) {
    if (!options.useWindow) return retriever->setDataSource(path.c_str());
    const int fd = OpenWindowFile(path);
    if (fd < 0) return 0;
    const int accepted = retriever->setDataSource(fd, options.offset, options.length);
    close(fd);  // the retriever keeps its own duplicate
    return accepted;
}

// The movie of a file the library refused only for want of its Tarn atoms, walked by the
// library's own parser over the same data source: the starting point of a manifest.
std::unique_ptr<TARN::TarnMpeg4File> MovieWithoutTarnAtoms(const std::string& path,
                                                           const ProbeOptions& options) {
    std::unique_ptr<TARN::TarnFile> file;
    if (options.useWindow) {
        const int fd = OpenWindowFile(path);
        if (fd < 0) return nullptr;
        // Allocation failure gives null here, and is caught together with a failed tree allocation
        // in the check before the parse.
        file.reset(new (std::nothrow) TARN::TarnFile(fd, options.offset, options.length));
        close(fd);
    } else {
        file.reset(new (std::nothrow) TARN::TarnFile());
        if (file != nullptr && !file->Open(path.c_str())) return nullptr;
    }
    std::unique_ptr<TARN::TarnMpeg4File> tree(new (std::nothrow) TARN::TarnMpeg4File());
    if (file == nullptr || tree == nullptr || file->SeekFromTop(0) != 1) return nullptr;
    const int result = tree->Parse(file.get(), file->GetFileSize());
    // The parse is expected to fail, with exactly the missing-atom result, and what it had built
    // by then is used. A movie box, no profile atom and at least one track are all required, so a
    // damaged Tarn file or one with some other fault is not taken for a plain movie.
    if (result != TARN::kResultMissingAtom || tree->moov == nullptr || tree->prof != nullptr ||
        TARN::TrackCountOf(tree.get()) == 0) {
        return nullptr;
    }
    // `file` is closed on return, so callers may use only what the parse has already loaded into
    // the tree.
    return tree;
}

// The tracks of such a movie as its headers give them.
void GatherStarter(const TARN::TarnMpeg4File* tree, Report* report) {
    Movie movie;
    movie.header = MovieHeaderOf(tree);
    movie.brand = BrandOf(tree);
    // No retriever hides tracks here, so `index` and `fileIndex` are the same number, counted from
    // 1.
    for (uint32_t i = 1; i <= TARN::TrackCountOf(tree); ++i) {
        const TARN::TrakAtom* trak = TARN::TrakAt(tree, static_cast<int>(i));
        Track track;
        track.index = i;
        track.fileIndex = static_cast<int>(i);
        track.handler = HandlerText(TARN::HandlerTypeOf(trak));
        track.channels = ChannelsOf(EntriesOf(trak));
        track.headers = HeadersOf(trak);
        report->tracks.push_back(std::move(track));
    }
    report->movie = std::move(movie);
    report->starter = true;
}

// Why the file at `path` cannot be probed, or nothing, with its identity in `input`.
std::string WhyNotProbed(const std::string& path, tarntools::FileIdentity* input) {
    // Checked in order from the general to the particular, so that the message names the real
    // cause: missing path, directory, other special file, then missing read permission. `input` is
    // filled only when the empty string is returned.
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::string("cannot open: ") + std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return "is a directory (use -r to probe the files in it)";
    // A pipe or a device would block the open or the reads: only regular files are probed.
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (access(path.c_str(), R_OK) != 0) {
        return std::string("cannot open: ") + std::strerror(errno);
    }
    *input = {info.st_dev, info.st_ino};
    return "";
}

// What the library answers for a file it accepted: the movie, its tracks and default tracks.
// Returns the icon it decoded, for --icon.
std::unique_ptr<android::VideoFrame> GatherMovie(Retriever* retriever, const ProbeOptions& options,
                                                 Report* report) {
    const TARN::TarnMpeg4File* tree = TARN::ParsedTreeOf(retriever);
    TARN::TarnMetadataRetriever* plain = TARN::PlainRetrieverOf(retriever);
    report->movie = MovieOf(retriever, tree, plain, options);
    report->tracks = TracksOf(retriever, tree, plain, options.forManifest);
    report->defaultTracks = DefaultTracksOf(retriever);
    std::unique_ptr<android::VideoFrame> icon;
    // The icon is decoded only when a path for it was given; the caller takes ownership of the
    // frame. The retriever must have accepted its source before this function is called.
    if (!options.iconPath.empty()) icon.reset(retriever->getTarnIconImage());
    return icon;
}

// A file refused for want of its Tarn atoms that holds a plain MP4 or QuickTime movie: said
// so, and for a manifest, its tracks.
void GatherPlainMovie(const std::string& path, const ProbeOptions& options, ProbeResult* result) {
    Report& report = result->report;
    // Needs the refusal that GatherReport stored just before. Any other result code, or none,
    // leaves the first error message as it is.
    if (!report.result || !report.result->code ||
        *report.result->code != TARN::kResultMissingAtom) {
        return;
    }
    if (const auto movie = MovieWithoutTarnAtoms(path, options)) {
        result->error =
            "not a Tarn file: it has a movie but no Tarn profile atom (PROF); tarnmake "
            "--media adds the Tarn atoms";
        // Outside a manifest run only the error text changes. With the starter flag set, ProbeRun
        // prints a note in place of this error and does not count the file as failed.
        if (options.forManifest) {
            GatherStarter(movie.get(), &report);
            result->starter = true;
        }
    }
}

// What the files asked for are written from, besides the report.
struct FileSources {
    tarntools::FileIdentity input;              // the probed file: never written over
    std::unique_ptr<android::VideoFrame> icon;  // the icon the library decoded, for --icon
    // With --key, whose report holds only the keys: the movie the artworks come from.
    std::optional<Report> keyed;
};

// The report of one file, with the library's log lines of it: for a file it cannot read, why
// (and the keys asked for, all null); for --key, only those keys; otherwise everything the
// library answers. Gathers what the files asked for need into `sources`.
void GatherReport(const std::string& path, const ProbeOptions& options, ProbeResult* result,
                  FileSources* sources) {
    Report& report = result->report;
    report.file = path;
    report.keysOnly = !options.keys.empty();
    result->error = WhyNotProbed(path, &sources->input);
    // Before the retriever: its constructor logs when there is no device language.
    ThreadLogCollector log(options.keepLog ? options.logPriority : kNoLogLines);
    // Declared after the log collector and therefore destroyed before it, so the collector is
    // there for the retriever's whole life.
    std::unique_ptr<Retriever> retriever;
    if (result->error.empty()) {
        retriever.reset(Retriever::create());
        if (!retriever) result->error = "out of memory";
    }
    if (!result->error.empty()) {
        report.error = result->error;
        if (report.keysOnly) {
            report.keys = Keys(nullptr, options.keys);
            report.hasKeys = true;
        }
        // `read` is still false here, which makes ProbeFile return without writing any files.
        return;
    }
    report.read = true;

    result->accepted = OpenSource(retriever.get(), path, options) == 1;
    report.accepted = result->accepted;
    if (!result->accepted) {
        // Must be asked of the same retriever, right after its refusal, as the reason is the
        // result of its last parse.
        report.result = RefusalOf(retriever.get());
        result->error = "not accepted: " + RefusalText(*report.result);
    }
    report.hasKeys = true;
    // Asked of a refused source as well: the report then still names every key, with whatever the
    // retriever answers.
    report.keys = Keys(retriever.get(), report.keysOnly ? options.keys : StandardKeys());
    const bool writesFiles = !options.iconPath.empty() || !options.artworksDir.empty();
    if (result->accepted && !report.keysOnly) {
        sources->icon = GatherMovie(retriever.get(), options, &report);
    } else if (result->accepted && writesFiles) {
        // The files asked for are written with --key too, from a movie of their own.
        Report& keyed = sources->keyed.emplace();
        // This second report is never printed. It keeps the movie out of the key-only report while
        // WriteRequestedFiles still gets its artworks; `accepted` is set by hand because
        // GatherMovie does not set it.
        keyed.file = path;
        keyed.accepted = true;
        sources->icon = GatherMovie(retriever.get(), options, &keyed);
    } else if (!result->accepted && !report.keysOnly) {
        GatherPlainMovie(path, options, result);
    }
    if (report.keysOnly) return;
    // Copied last, so that lines logged during the key lookups, the gathering and the second parse
    // of a plain movie are included.
    for (const LoggedLine& line : log.lines()) {
        report.log.push_back({line.priority, line.tag, line.text});
    }
}

}  // namespace

ProbeResult ProbeFile(const std::string& path, const ProbeOptions& options) {
    ProbeResult result;
    FileSources sources;
    GatherReport(path, options, &result, &sources);
    if (!result.report.read) return result;
    // With --key the artworks are in the separate report, otherwise in the printed one. Problems
    // met while writing are recorded in whichever was used, so they are taken from `written`, not
    // from result.report.
    Report& written = sources.keyed ? *sources.keyed : result.report;
    WriteRequestedFiles(options, sources.input, sources.icon.get(), &written);
    result.problems = written.problems;
    return result;
}

}  // namespace tarnprobe
