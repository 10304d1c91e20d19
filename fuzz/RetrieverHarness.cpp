/*
 * Puts the input into an in-memory file behind a few padding bytes and drives the retriever over
 * that window. Each input is parsed twice, once with the audio filter property on and once with it
 * off, and a successful open is followed by a sweep of queries with arguments in and out of range.
 * Query results are ignored, since the point is that the calls run to their end. A separate pixel
 * aspect ratio query then reads the same window, whether or not the parses succeeded.
 */
#include "fuzz/RetrieverHarness.h"

#include <sys/mman.h>
#include <unistd.h>

#include <initializer_list>
#include <memory>

#include "atoms/FormatConstants.h"
#include "base/platform/Properties.h"
#include "base/platform/VideoFrame.h"
#include "retriever/TarnMetadataRetriever.h"
#include "retriever/TarnMetadataRetrieverInterface.h"

namespace TARN::fuzz {

namespace {

// The types with a meaning to the library, and a few without.
constexpr int kTypes[] = {0,
                          MetadataType::kTitle,
                          2,
                          MetadataType::kTrackProperty,
                          MetadataType::kSigned16,
                          MetadataType::kChapterIndex,
                          MetadataType::kIconImage,
                          MetadataType::kWallpaper,
                          MetadataType::kUnsigned32A,
                          MetadataType::kUnsigned32B,
                          0x10000};
// Not zero, so that code which forgets to add the window's start reads shifted data instead of
// working by chance.
constexpr off_t kWindowStart = 7;

void Exercise(TarnMetadataRetrieverInterface* r) {
    // The range deliberately takes in more than the standard keys, so unanswered ones are asked
    // for too.
    for (int key = 0; key <= 25; ++key) r->extractMetadata(key);
    const int tracks = static_cast<int>(r->getTarnMetadataTrackCount());
    // Starts below the first index and ends past the count: two tracks give -1, 0, 1, 2 and 3. The
    // cap at 64 bounds the work when the input claims a great many tracks.
    for (int track = -1; track <= tracks + 1 && track < 64; ++track) {
        r->extractTarnTrackProperty(track);
        r->extractSampleEntries(track);
        KelList<uint32_t> userTypes;
        KelList<LanguageISO6392T> userLanguages;
        KelList<StringUTF16BE> descriptions;
        r->extractTarnUserDefinedMetadataType(track, &userTypes);
        r->extractTarnUserDefinedMetadataTypeLanguage(track, &userLanguages);
        r->extractTarnUserDefinedMetadataTypeDescription(track, &descriptions);
        for (int type : kTypes) {
            KelList<LanguageISO6392T> languages;
            KelList<StringUTF16BE> texts;
            KelList<unsigned short> encodings;
            r->extractTarnMetadataLanguage(type, track, &languages);
            r->extractTarnMetadata(type, track, &texts);
            r->extractTarnMetadataEncodingType(type, track, &encodings);
            // Covers a negative rank and the first three, which run past the end of a short list.
            for (int item = -1; item <= 2; ++item) {
                StringUTF16BE text;
                ByteStream bytes;
                unsigned short encoding = 0;
                r->extractTarnMetadata(type, track, item, &text);
                r->extractTarnMetadataAtBinary(type, track, item, &bytes);
                r->extractTarnMetadataEncodingType(type, track, item, &encoding);
            }
        }
    }
    for (int item = -1; item <= 2; ++item) {
        KelList<ByteStream> icons;
        KelList<ByteStream> wallpapers;
        uint32_t flag = 0;
        r->extractTarnIconImage(item, &icons);
        r->extractTarnWallpaper(item, &wallpapers);
        r->extractTarnArtworkSelectionFlag(MetadataType::kIconImage, item, &flag);
        r->extractTarnArtworkSelectionFlag(MetadataType::kWallpaper, item, &flag);
    }
    r->extractTarnChapterIndex();
    r->extractTarnProfile();
    int audio = 0;
    int graphics = 0;
    r->extractTarnDefaultTrackID(&audio, &graphics);
    int64_t duration = 0;
    uint32_t timescale = 0;
    r->extractTarnMovieDurationAndTimescale(&duration, &timescale);
    uint32_t created = 0;
    r->extractTarnMovieCreationTime(&created);
    // The caller owns the frame; deleting a null pointer does nothing, so no check is needed when
    // there is no icon.
    delete r->getTarnIconImage();
}

// Sets a property for the life of the object, then puts back what it was.
class PropertyOverride {
  public:
    // Keeps only the pointer to the key, so the string must outlive the object, as the literals
    // used below do.
    PropertyOverride(const char* key, const char* value) : mKey(key) {
        // Has to come before the set, or the old value would be lost. A property that was not set
        // reads as empty and is later put back as an empty string.
        property_get(key, mPrevious, "");
        property_set(key, value);
    }
    ~PropertyOverride() { property_set(mKey, mPrevious); }
    // Not copyable, since a second object would restore the property a second time, possibly over
    // a newer value.
    PropertyOverride(const PropertyOverride&) = delete;
    PropertyOverride& operator=(const PropertyOverride&) = delete;

  private:
    const char* mKey;
    char mPrevious[PROPERTY_VALUE_MAX];
};

}  // namespace

void ExerciseRetrieverOnBytes(const uint8_t* data, size_t size) {
    const int fd = memfd_create("tarn-fuzz", MFD_CLOEXEC);
    if (fd < 0) return;
    static const uint8_t kPadding[kWindowStart] = {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5};
    // A short write skips the parsing and goes straight to close. Empty input is still exercised:
    // the file then holds just the seven padding bytes and the window has length 0.
    if (write(fd, kPadding, sizeof(kPadding)) == static_cast<ssize_t>(sizeof(kPadding)) &&
        (size == 0 || write(fd, data, size) == static_cast<ssize_t>(size))) {
        // A device language, without which there is no icon to decode; no record matches it, so
        // the icon comes from the fallback choices.
        const PropertyOverride language("persist.sys.language", "fr");
        // The default (filtering) retriever and the plain one see the same bytes.
        for (const char* filter : {"1", "0"}) {
            // Declared before `r`, so it is destroyed after it: the property keeps this value for
            // the retriever's whole life and is restored before the next pass.
            const PropertyOverride filtering("debug.libtarnengine.filteraudio", filter);
            std::unique_ptr<TarnMetadataRetrieverInterface> r(
                TarnMetadataRetrieverInterface::create());
            if (r && r->setDataSource(fd, kWindowStart, static_cast<int64_t>(size))) {
                Exercise(r.get());
            }
        }
        // The profile-only walk behind the pixel aspect ratio query.
        for (int trackId : {-1, 0, 1, 2}) {
            int horizontal = 0;
            int vertical = 0;
            // A static call that needs no open retriever; the track ids include -1 and 0 beside
            // two ordinary ones.
            TarnMetadataRetriever::extractPixelAspectRatio(
                fd, kWindowStart, static_cast<int64_t>(size), &horizontal, &vertical, trackId);
        }
    }
    // By now both retrievers are destroyed and the properties restored, so nothing here still uses
    // the descriptor.
    close(fd);
}

}  // namespace TARN::fuzz
