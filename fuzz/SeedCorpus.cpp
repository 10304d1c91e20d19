// Writes the seed corpora of the fuzz targets: well-formed inputs from the authoring library
// that reach every parser, so the fuzzers start deep instead of at the first header check.
//
//   fuzz_seed_corpus DIR    fills DIR/retriever, DIR/esds, DIR/icon_decoder and
//                           DIR/tarnmake_media (the retriever's files and a movie with media)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "atoms/FormatConstants.h"
#include "authoring/PngWriter.h"
#include "authoring/SparseMovie.h"
#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"

namespace TARN {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes unchanged, and truncation lets a second run replace a seed instead
// of appending to it. If the file cannot be opened, the stream is already failed, so the write
// does nothing and the final conversion gives false.
bool Save(const fs::path& dir, const std::string& name, const ByteVector& bytes) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Nothing is checked here: if encoding leaves `png` empty, the caller gets an empty vector. For a
// seed that is itself a picture, WriteCorpus then refuses the empty bytes and the run fails.
ByteVector Png(const RgbaImage& image, const PngOptions& options) {
    ByteVector png;
    EncodePng(image, options, &png);
    return png;
}

// Files with every atom the parser knows, each seed stressing a different part.
std::vector<std::pair<std::string, ByteVector>> RetrieverSeeds() {
    std::vector<std::pair<std::string, ByteVector>> seeds;
    seeds.emplace_back("minimal.tarn", TarnFileBytes().Data());

    // Icons and wallpapers in MTSD, texts in two languages, every record kind.
    const ByteVector icon = Png(SolidImage(160, 120, 200, 30, 40), {PngLayout::kPalette8});
    const ByteVector bigIcon = Png(SolidImage(200, 150, 10, 200, 40, 128), {PngLayout::kRgba8});
    const ByteVector wallpaper = Png(SolidImage(32, 24, 0, 0, 255), {PngLayout::kRgb8});
    TarnFileSpec rich;
    rich.movie.duration = 5000;
    rich.movie.creationTime = 3600;
    rich.movie.tracks = {AudioTrack(1, "eng"), VideoTrack(2, "fra"), AudioTrack(3, "jpn")};
    rich.movie.tracks[0].handlerName = "Sound";
    // Type 2 text is "Track title" on the first track and "Artist" in the movie's own metadata
    // below, so the two levels hold different answers for the same type.
    UserMetadata trackMetadata;
    trackMetadata.records = std::vector<MetadataRecord>{
        TrackPropertyRecord(TrackPropertyKind::kMedia, 2, 3), TextRecord(2, "eng", "Track title")};
    rich.movie.tracks[0].usmt = trackMetadata;
    UserMetadata movieMetadata;
    // Type 0x10000 is both defined here and used by the raw record that ends the movie's list.
    // Type 0x10001 is defined with an empty name and has no record, which covers a definition that
    // leads nowhere.
    movieMetadata.definitions = std::vector<MetadataDefinition>{
        Definition(0x10000, "eng", Utf16Bytes("Mine")), Definition(0x10001, "fra", {})};
    movieMetadata.records = std::vector<MetadataRecord>{
        TextRecord(MetadataType::kTitle, "eng", "Title"),
        TextRecord(MetadataType::kTitle, "fra", "Titre"),
        TextRecord(2, "und", "Artist"),
        // Texts under the types whose numeric values are structures: carried as text.
        TextRecord(MetadataType::kTrackProperty, "eng", "2024"),
        Int16Record(7),
        TextRecord(MetadataType::kChapterIndex, "eng", "Genre"),
        Uint32Record(MetadataType::kUnsigned32A, 1),
        Uint32Record(MetadataType::kUnsigned32B, 2),
        ChapterIndexRecord({{0, 1, {0, 1000, 2000}}, {1, 0, {500}}}),
        ArtworkRecord(MetadataType::kIconImage, "eng", {{7, 1}, {7, 2}}, 1),
        ArtworkRecord(MetadataType::kIconImage, "fra", {{7, 2}}),
        ArtworkRecord(MetadataType::kWallpaper, "eng", {{7, 3}}, 0),
        RawRecord(0x10000, {1, 2, 3, 4}),
    };
    // The order matters because the artwork records above refer to these pictures by position,
    // counting from one: {7, 1} is `icon`, {7, 2} is `bigIcon` and {7, 3} is `wallpaper`.
    // Reordering the list silently points the records at other pictures.
    const std::vector<ByteVector> samples{icon, bigIcon, wallpaper};
    // The 7 here must equal the first number of each artwork reference. The index entries and
    // `rich.mtsd` come from the same vector, so the index describes the pictures that are really
    // stored.
    movieMetadata.sampleIndex = SampleIndex{0, 0, 7, SampleEntries(samples)};
    rich.movie.usmt = movieMetadata;
    rich.mtsd = samples;
    rich.prof.fprfValue = 1;
    rich.prof.aprfs = {AprfValues{1, 2, 3, 4, 5, 6, 7, 8}};
    // The last two fields each pack two 16-bit halves into one word: 64 and 48 give 0x00400030, 1
    // and 1 give 0x00010001.
    rich.prof.vprfs = {VprfRecord{1, {1, 2, 3, 4, 5, 6, 7}, (64u << 16) | 48u, (1u << 16) | 1u}};
    seeds.emplace_back("icons-and-texts.tarn", TarnFileBytes(rich).Data());

    // 5.1 audio through a program configuration, version 1 headers.
    TarnFileSpec surround;
    Mp4aSpec fiveOne;
    fiveOne.channelCount = 6;
    // Writing through `esds` without a check relies on a default Mp4aSpec already holding one; the
    // QuickTime and protected seeds below rely on it too.
    fiveOne.esds->decoderSpecificInfo = AudioSpecificConfigWithPce();
    surround.movie.version = 1;
    surround.movie.tracks = {AudioTrack(1, "deu", fiveOne)};
    surround.movie.tracks[0].version = 1;
    // 2^33 is 8,589,934,592, above the 32-bit maximum of 4,294,967,295, so this duration fits only
    // the 64-bit field of a version 1 header. Lowering `movie.version` would need a smaller
    // duration as well.
    surround.movie.duration = 1ull << 33;
    seeds.emplace_back("surround-v1.tarn", TarnFileBytes(surround).Data());

    // Fragmented: mvex with mehd, mfra with both tfra versions and entry widths.
    TarnFileSpec fragmented;
    fragmented.movie.tracks = {AudioTrack(1), AudioTrack(2)};
    fragmented.movie.mvex = MvexSpec{MehdSpec{1, 90000}};
    // The last argument holds three 2-bit width codes, each one less than a byte count: 0x3F is 11
    // 11 11, so four bytes per number, and 0x15 is 01 01 01, so two bytes. The first arguments, 1
    // and 2, match the ids of the two tracks.
    fragmented.mfra =
        std::vector<TfraSpec>{Tfra(1, {0, 1000, 2000}, 1, 0x3F), Tfra(2, {0, 500}, 0, 0x15)};
    seeds.emplace_back("fragmented.tarn", TarnFileBytes(fragmented).Data());

    // QuickTime sound descriptions: version 1 and 2 entries with the esds inside a wave atom,
    // and media data in the 64-bit form at the end.
    TarnFileSpec quickTime;
    Mp4aSpec version1;
    version1.soundVersion = 1;
    version1.esdsInWave = true;
    // Copying `version1` carries over `esdsInWave`, so both sound versions keep their esds inside
    // the wave atom.
    Mp4aSpec version2 = version1;
    version2.soundVersion = 2;
    version2.version2Channels = 6;
    version2.esds->decoderSpecificInfo = AudioSpecificConfig(2, 3, 7);
    quickTime.movie.tracks = {AudioTrack(1, "fra", version1), AudioTrack(2, "eng", version2)};
    TarnWriter quickTimeFile = TarnFileBytes(quickTime);
    // A 32-bit size of 1 announces that the real size follows the type as 64 bits. That size
    // counts the whole atom: 4 + 4 + 8 bytes of header and 8 of payload make 24, so changing the
    // zeros means changing the 24.
    quickTimeFile.U32(1).Fourcc("mdat").U64(24).Zeros(8);
    seeds.emplace_back("quicktime-sound.tarn", quickTimeFile.Data());

    // The protected variant, with an esds carrying every optional ES_Descriptor field.
    TarnFileSpec protectedFile;
    protectedFile.brand = "QTRB";
    Mp4aSpec flagged;
    flagged.esds->dependsOnEsId = 2;
    flagged.esds->url = ByteVector{'a', 'b'};
    flagged.esds->ocr = OcrField::kWithId;
    flagged.esds->decoderSpecificInfo = AudioSpecificConfig(2, 15, 2);
    protectedFile.movie.tracks = {AudioTrack(1, "spa", flagged)};
    seeds.emplace_back("protected.tarn", TarnFileBytes(protectedFile).Data());

    // Artworks that name one sample again and again, in one record and across many: the
    // shape of a file whose artwork copies would cost far more than the file.
    const ByteVector sample = Png(SolidImage(160, 120, 90, 60, 30), {PngLayout::kRgb8});
    const std::vector<ArtworkRef> manyReferences(2000, ArtworkRef{7, 1});
    UserMetadata shared;
    // This assignment must come before the loop, which appends through `records->` and needs the
    // list to exist. Together they make 2 x 2000 + 200 x 2 = 4400 references to a single stored
    // picture.
    shared.records =
        std::vector<MetadataRecord>{ArtworkRecord(MetadataType::kIconImage, "eng", manyReferences),
                                    ArtworkRecord(MetadataType::kWallpaper, "eng", manyReferences)};
    for (int i = 0; i < 200; ++i) {
        shared.records->push_back(ArtworkRecord(MetadataType::kIconImage, "fra", {{7, 1}, {7, 1}}));
    }
    shared.sampleIndex = SampleIndex{0, 0, 7, SampleEntries({sample})};
    TarnFileSpec sharedSample;
    sharedSample.movie.usmt = shared;
    sharedSample.mtsd = std::vector<ByteVector>{sample};
    seeds.emplace_back("many-references-to-one-sample.tarn", TarnFileBytes(sharedSample).Data());
    return seeds;
}

// Each seed is a bare ES descriptor with no atom header, version or flags, since the esds harness
// starts after those. Most plans begin from the defaults and change a few fields, so a seed's name
// tells what sets it apart.
std::vector<std::pair<std::string, ByteVector>> EsdsSeeds() {
    std::vector<std::pair<std::string, ByteVector>> seeds;
    auto add = [&](const std::string& name, const EsdsSpec& plan) {
        seeds.emplace_back(name, EsDescriptorBytes(plan));
    };
    add("default.esds", {});
    EsdsSpec stereo;
    stereo.decoderSpecificInfo = AudioSpecificConfig(2, 3, 2);
    add("stereo.esds", stereo);
    EsdsSpec pce;
    pce.decoderSpecificInfo = AudioSpecificConfigWithPce();
    add("program-config.esds", pce);
    ProgramConfig mixdown;
    mixdown.matrixMixdownIdx = 2;
    mixdown.monoMixdown = false;
    EsdsSpec pceMixdown;
    pceMixdown.decoderSpecificInfo = AudioSpecificConfigWithPce(mixdown);
    add("program-config-mixdown.esds", pceMixdown);
    EsdsSpec flagged;
    flagged.dependsOnEsId = 3;
    flagged.url = ByteVector{'u', 'r', 'l'};
    flagged.ocr = OcrField::kWithId;
    flagged.decoderSpecificInfo = AudioSpecificConfig(2, 15, 1);
    add("all-flags.esds", flagged);
    EsdsSpec noOcrId;
    noOcrId.ocr = OcrField::kFlagWithoutId;
    add("ocr-without-id.esds", noOcrId);
    EsdsSpec noInfo;
    // Resetting leaves the field without a value, which is a different case from specific info
    // that is present but empty.
    noInfo.decoderSpecificInfo.reset();
    add("no-specific-info.esds", noInfo);
    EsdsSpec wideSizes;
    // Descriptor sizes carry seven bits per byte, with the top bit set when another byte follows.
    // In four bytes a size of 5 reads 80 80 80 05 in hex, so the parser has to follow the
    // continuation bits.
    wideSizes.sizeFieldBytes = 4;
    wideSizes.decoderSpecificInfo = AudioSpecificConfig(5, 6, 6);
    add("four-byte-sizes.esds", wideSizes);
    return seeds;
}

std::vector<std::pair<std::string, ByteVector>> IconSeeds() {
    std::vector<std::pair<std::string, ByteVector>> seeds;
    // Small enough for a palette: at most 256 distinct colours.
    const RgbaImage gradient = GradientImage(16, 12);
    // 16 x 12 is 192 pixels and 12 x 9 is 108, so neither gradient can exceed 256 colours whatever
    // its values. Keep any new size within that, as the loop also encodes both as kPalette8.
    const RgbaImage translucent = GradientImage(12, 9, 100);
    const std::pair<const char*, PngLayout> layouts[] = {
        {"rgb8", PngLayout::kRgb8},         {"rgba8", PngLayout::kRgba8},
        {"grey8", PngLayout::kGrey8},       {"grey-alpha8", PngLayout::kGreyAlpha8},
        {"palette8", PngLayout::kPalette8}, {"rgb16", PngLayout::kRgb16},
        {"rgba16", PngLayout::kRgba16},
    };
    for (const auto& [name, layout] : layouts) {
        seeds.emplace_back(std::string(name) + ".png", Png(gradient, {layout}));
        // PNG interlacing works on blocks of 8 x 8 pixels. The 12 x 9 picture is a multiple of 8
        // in neither direction, so its passes include partly filled blocks.
        PngOptions interlaced{layout};
        interlaced.interlaced = true;
        seeds.emplace_back(std::string(name) + "-interlaced.png", Png(translucent, interlaced));
    }
    PngOptions keyed{PngLayout::kRgb8};
    keyed.transparentKey = true;
    keyed.keyR = 255;
    seeds.emplace_back("rgb8-colour-key.png", Png(gradient, keyed));
    PngOptions paletteAlpha{PngLayout::kPalette8};
    seeds.emplace_back("palette8-alpha.png", Png(SolidImage(8, 8, 1, 2, 3, 50), paletteAlpha));
    return seeds;
}

// An existing directory is no error, and files in it that no seed names stay there. Names must be
// unique within a list, because a later seed would overwrite an earlier one. The first failure
// stops the loop and leaves the seeds already written in place.
bool WriteCorpus(const fs::path& dir,
                 const std::vector<std::pair<std::string, ByteVector>>& seeds) {
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) return false;
    for (const auto& [name, bytes] : seeds) {
        if (bytes.empty() || !Save(dir, name, bytes)) return false;
    }
    return true;
}

}  // namespace
}  // namespace TARN

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    // The checks run left to right and stop at the first failure. The sparse movie has to come
    // last, since the WriteCorpus call before it creates the tarnmake_media directory it is
    // written into.
    if (!TARN::WriteCorpus(root / "retriever", TARN::RetrieverSeeds()) ||
        !TARN::WriteCorpus(root / "esds", TARN::EsdsSeeds()) ||
        !TARN::WriteCorpus(root / "icon_decoder", TARN::IconSeeds()) ||
        !TARN::WriteCorpus(root / "tarnmake_media", TARN::RetrieverSeeds()) ||
        !TARN::WriteSparseMovie((root / "tarnmake_media" / "sparse-movie.mp4").string(),
                                {4096, 8})) {
        std::fprintf(stderr, "fuzz_seed_corpus: could not write the seeds under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
