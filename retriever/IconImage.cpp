// The icon for the device language: of the PNG artworks of the chosen icon record, the
// smallest of at least 19200 pixels, decoded to RGB 5-6-5 in a new video frame the caller owns.
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "atoms/FileBounds.h"
#include "base/TarnFile.h"
#include "base/platform/Log.h"
#include "base/platform/SkImageDecoder.h"
#include "base/platform/VideoFrame.h"
#include "retriever/ArtworkSpans.h"
#include "retriever/MetadataSelection.h"
#include "retriever/RetrieverLog.h"
#include "retriever/TarnMetadataRetriever.h"

namespace TARN {

namespace {

constexpr uint64_t kSmallestIconPixels = 19200;
const unsigned char kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// The signature and the IHDR width and height, which end at byte 24.
constexpr uint32_t kPngHeaderBytes = 24;

uint32_t BigEndian32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The index of the icon record to use: device language, else English, else the first one
// that is not "und", else the first.
unsigned ChooseLanguage(const KelList<LanguageISO6392T>& languages, const char* device) {
    const unsigned count = languages.Count();
    for (unsigned i = 0; i < count; ++i) {
        if (std::strncmp(languages.Get(i)->code, device, 3) == 0) return i;
    }
    for (unsigned i = 0; i < count; ++i) {
        if (std::strncmp(languages.Get(i)->code, "eng", 3) == 0) return i;
    }
    for (unsigned i = 0; i < count; ++i) {
        if (std::strncmp(languages.Get(i)->code, "und", 3) != 0) return i;
    }
    return 0;
}

// The artworks of one record, and where their references are resolved.
struct IconArtworks {
    const MtdtAtom::Metadata::MetadataSample* sample;
    const UuidUsmtAtom* movieUsmt;
    const UuidMtsdAtom* mtsd;

    template <typename Visit>
    ArtworkWalk Walk(Visit visit) const {
        return WalkArtworks(sample, movieUsmt, mtsd, visit);
    }
};

// Where one artwork lies in the data source.
struct ArtworkSpan {
    int64_t position = -1;
    uint32_t size = 0;
};

// Sets `*sample` to the artwork references of the icon record ChooseLanguage picks for the
// device language (null without that record). False, after a warning, without a language
// list.
bool IconSampleForDevice(TarnMetadataRetriever* retriever,
                         const MtdtAtom::Metadata::MetadataSample** sample) {
    KelList<LanguageISO6392T> languages;
    if (!retriever->extractTarnMetadataLanguage(MetadataType::kIconImage, 0, &languages)) {
        LogWarning("ERROR: Couldn't get the language list from Tarn content");
        return false;
    }
    const unsigned chosenRecord = ChooseLanguage(languages, retriever->deviceLanguage());
    const MtdtAtom::Metadata* record = NthRecord(retriever->RecordsOf(0), MetadataType::kIconImage,
                                                 static_cast<int>(chosenRecord));
    *sample = record != nullptr ? record->metadataSample : nullptr;
    return true;
}

// Whether the record has artworks and every one lies inside the file, as a copy of them all
// would need.
bool AllInsideFile(TarnFile* file, const IconArtworks& artworks) {
    unsigned artworkCount = 0;
    const ArtworkWalk located = artworks.Walk([&](int64_t position, uint32_t size) {
        ++artworkCount;
        return file->SeekFromTop(position) && FileHolds(file, size);
    });
    return located == ArtworkWalk::kComplete && artworkCount != 0;
}

// The smallest PNG artwork of at least kSmallestIconPixels pixels; only the signature and the
// IHDR size of each artwork are read to choose it. False, after a warning, when an artwork
// cannot be read or none is large enough.
bool ChooseIcon(TarnFile* file, const IconArtworks& artworks, ArtworkSpan* chosen) {
    unsigned index = 0;
    bool unreadable = false;
    uint64_t bestPixels = UINT32_MAX;
    artworks.Walk([&](int64_t position, uint32_t size) {
        const unsigned i = index++;
        unsigned char header[kPngHeaderBytes];
        const uint32_t headerBytes = size < kPngHeaderBytes ? size : kPngHeaderBytes;
        if (!file->SeekFromTop(position) || !file->ReadBuffer(header, headerBytes)) {
            unreadable = true;
            return false;
        }
        // Too short for a width and a height counts as not a PNG: nothing past it is read.
        if (headerBytes < kPngHeaderBytes ||
            std::memcmp(header, kPngSignature, sizeof(kPngSignature)) != 0) {
            __android_log_print(ANDROID_LOG_WARN, kRetrieverLogTag,
                                "tmpArtList[%d] is not PNG Image", static_cast<int>(i));
            return true;
        }
        // The product in 64 bits: a huge header is huge, not wrapped to a small count.
        const uint64_t pixels =
            static_cast<uint64_t>(BigEndian32(header + 16)) * BigEndian32(header + 20);
        if (pixels < kSmallestIconPixels || pixels >= bestPixels) return true;
        *chosen = ArtworkSpan{position, size};
        bestPixels = pixels;
        return true;
    });
    if (unreadable) {
        LogWarning("Can't extract TarnIconImage");
        return false;
    }
    if (chosen->position < 0) {
        LogWarning("ERROR: Failed to retrieve artwork");
        return false;
    }
    return true;
}

// A copy of the artwork at `span`, or null after a warning.
std::unique_ptr<ByteStream> CopyArtwork(TarnFile* file, const ArtworkSpan& span) {
    std::unique_ptr<ByteStream> copy(new (std::nothrow) ByteStream());
    if (copy == nullptr || !copy->Load(file, span.position, span.size)) {
        LogWarning("ERROR: memory copy failed");
        return nullptr;
    }
    return copy;
}

// Gives a kRGB_565 bitmap the frame's pixel block, so that the decoder writes the icon's
// pixels where the frame will keep them; any other bitmap gets a block of its own.
class FramePixels : public SkBitmap::Allocator {
  public:
    bool allocPixelRef(SkBitmap* bitmap, SkColorTable* /*colorTable*/) override {
        if (bitmap->config() != SkBitmap::kRGB_565_Config || mBlock != nullptr) {
            return bitmap->allocPixels(nullptr, nullptr);
        }
        mBlock.reset(new (std::nothrow) uint8_t[bitmap->getSize()]);
        if (mBlock == nullptr) return false;
        bitmap->setPixels(mBlock.get());
        return true;
    }
    // The block, for the frame to own, when `bitmap`'s pixels are in it; otherwise null.
    uint8_t* TakeFor(const SkBitmap& bitmap) {
        return bitmap.getPixels() == mBlock.get() ? mBlock.release() : nullptr;
    }

  private:
    std::unique_ptr<uint8_t[]> mBlock;
};

// A frame holding the bitmap's pixels (the block itself when it came from `pixels`, else a
// copy), or null.
android::VideoFrame* FrameOf(const SkBitmap& bitmap, FramePixels* pixels) {
    android::VideoFrame* frame = new (std::nothrow) android::VideoFrame();
    if (frame == nullptr || bitmap.getPixels() == nullptr) {
        LogWarning("ERROR: couldn't allocate frame->mData");
        delete frame;
        return nullptr;
    }
    frame->mWidth = static_cast<uint32_t>(bitmap.width());
    frame->mHeight = static_cast<uint32_t>(bitmap.height());
    frame->mDisplayWidth = frame->mWidth;
    frame->mDisplayHeight = frame->mHeight;
    frame->mSize = static_cast<uint32_t>(bitmap.rowBytes() * frame->mHeight);
    frame->mData = pixels->TakeFor(bitmap);
    if (frame->mData != nullptr) return frame;
    frame->mData = new (std::nothrow) uint8_t[frame->mSize];
    if (frame->mData == nullptr) {
        LogWarning("ERROR: couldn't allocate frame->mData");
        delete frame;
        return nullptr;
    }
    std::memcpy(frame->mData, bitmap.getPixels(), frame->mSize);
    return frame;
}

// Replaces a decoded bitmap that is not RGB 5-6-5 with its RGB 5-6-5 copy, whose pixels come
// from `pixels`. False, after a warning, when the copy cannot be made.
bool ConvertToRgb565(std::unique_ptr<SkBitmap>* bitmap, FramePixels* pixels) {
    if ((*bitmap)->config() == SkBitmap::kRGB_565_Config) return true;
    if (!(*bitmap)->canCopyTo(SkBitmap::kRGB_565_Config)) {
        LogWarning("ERROR: couldn't conver image to kRGB_565_Config");
        return false;
    }
    std::unique_ptr<SkBitmap> converted(new (std::nothrow) SkBitmap());
    if (converted == nullptr) {
        LogWarning("ERROR: cannot instantiate a SkBitmap object.");
        return false;
    }
    converted->setConfig(SkBitmap::kRGB_565_Config, (*bitmap)->width(), (*bitmap)->height(), 0,
                         kPremul_SkAlphaType);
    if (!converted->allocPixels(pixels, nullptr)) {
        LogWarning("ERROR: failed to allocate pixel buffer");
        return false;
    }
    if (!(*bitmap)->copyTo(converted.get(), SkBitmap::kRGB_565_Config, nullptr)) {
        LogWarning("ERROR: failed to copy to new bitmap");
        return false;
    }
    *bitmap = std::move(converted);
    return true;
}

// The frame of the PNG in `png`, or null, after a warning that says which step failed.
android::VideoFrame* DecodeIconFrame(const ByteStream& png) {
    std::unique_ptr<SkMemoryStream> stream(new (std::nothrow)
                                               SkMemoryStream(png.Ref(), png.Size(), false));
    if (stream == nullptr) {
        LogWarning("Couldn't create SkStream");
        return nullptr;
    }
    std::unique_ptr<SkImageDecoder> decoder(SkImageDecoder::Factory(stream.get()));
    if (decoder == nullptr) {
        LogWarning("SkImageDecoder::Factory returned null");
        return nullptr;
    }
    decoder->setSampleSize(1);
    // Declared before the bitmaps, which point into its block, so that it outlives them.
    FramePixels framePixels;
    decoder->setAllocator(&framePixels);
    std::unique_ptr<SkBitmap> bitmap(new (std::nothrow) SkBitmap());
    if (bitmap == nullptr) {
        LogWarning("ERROR: bitmap not created, no memory");
        return nullptr;
    }
    if (!decoder->decode(stream.get(), bitmap.get(), SkBitmap::kRGB_565_Config,
                         SkImageDecoder::kDecodePixels_Mode)) {
        LogWarning("ERROR: decoder->decode returned false");
        return nullptr;
    }
    if (!ConvertToRgb565(&bitmap, &framePixels)) return nullptr;
    return FrameOf(*bitmap, &framePixels);
}

}  // namespace

android::VideoFrame* TarnMetadataRetriever::getTarnIconImage() {
    if (!mParsed) return nullptr;
    if (mISO3Lang == nullptr) {
        LogWarning("Couldn't get 3 characters device language");
        return nullptr;
    }
    const MtdtAtom::Metadata::MetadataSample* sample = nullptr;
    if (!IconSampleForDevice(this, &sample)) return nullptr;
    const IconArtworks artworks{sample, SearchUuidUsmtAtom(0), mMpeg4File->mtsd};
    if (!AllInsideFile(mFile, artworks)) {
        LogWarning("Can't extract TarnIconImage");
        return nullptr;
    }
    ArtworkSpan chosen;
    if (!ChooseIcon(mFile, artworks, &chosen)) return nullptr;
    const std::unique_ptr<ByteStream> png = CopyArtwork(mFile, chosen);
    if (png == nullptr) return nullptr;
    return DecodeIconFrame(*png);
}

}  // namespace TARN
