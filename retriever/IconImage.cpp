// The icon for the device language: the smallest PNG icon of at least 19200 pixels, decoded
// to RGB 5-6-5 in a new video frame the caller owns.
#include <cstring>
#include <memory>
#include <new>

#include "atoms/FileBounds.h"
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

void Warn(const char* text) { __android_log_print(ANDROID_LOG_WARN, kRetrieverLogTag, "%s", text); }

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
        Warn("ERROR: couldn't allocate frame->mData");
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
        Warn("ERROR: couldn't allocate frame->mData");
        delete frame;
        return nullptr;
    }
    std::memcpy(frame->mData, bitmap.getPixels(), frame->mSize);
    return frame;
}

}  // namespace

android::VideoFrame* TarnMetadataRetriever::getTarnIconImage() {
    if (!mParsed) return nullptr;
    if (mISO3Lang == nullptr) {
        Warn("Couldn't get 3 characters device language");
        return nullptr;
    }
    KelList<LanguageISO6392T> languages;
    if (!extractTarnMetadataLanguage(MetadataType::kIconImage, 0, &languages)) {
        Warn("ERROR: Couldn't get the language list from Tarn content");
        return nullptr;
    }
    const unsigned chosenRecord = ChooseLanguage(languages, mISO3Lang);
    const MtdtAtom::Metadata* record =
        NthRecord(RecordsOf(0), MetadataType::kIconImage, static_cast<int>(chosenRecord));
    const MtdtAtom::Metadata::MetadataSample* sample =
        record != nullptr ? record->metadataSample : nullptr;
    const UuidUsmtAtom* usmt = SearchUuidUsmtAtom(0);
    const UuidMtsdAtom* mtsd = mMpeg4File->mtsd;

    // Every artwork of the record must lie inside the file, as a copy of them all would need.
    unsigned artworkCount = 0;
    const ArtworkWalk located =
        WalkArtworks(sample, usmt, mtsd, [&](int64_t position, uint32_t size) {
            ++artworkCount;
            return mFile->SeekFromTop(position) && FileHolds(mFile, size);
        });
    if (located != ArtworkWalk::kComplete || artworkCount == 0) {
        Warn("Can't extract TarnIconImage");
        return nullptr;
    }

    // Only the signature and the IHDR size of each artwork are read to choose one.
    unsigned index = 0;
    bool unreadable = false;
    int64_t chosenPosition = -1;
    uint32_t chosenSize = 0;
    uint64_t bestPixels = UINT32_MAX;
    WalkArtworks(sample, usmt, mtsd, [&](int64_t position, uint32_t size) {
        const unsigned i = index++;
        unsigned char header[kPngHeaderBytes];
        const uint32_t headerBytes = size < kPngHeaderBytes ? size : kPngHeaderBytes;
        if (!mFile->SeekFromTop(position) || !mFile->ReadBuffer(header, headerBytes)) {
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
        chosenPosition = position;
        chosenSize = size;
        bestPixels = pixels;
        return true;
    });
    if (unreadable) {
        Warn("Can't extract TarnIconImage");
        return nullptr;
    }
    if (chosenPosition < 0) {
        Warn("ERROR: Failed to retrieve artwork");
        return nullptr;
    }
    std::unique_ptr<ByteStream> chosen(new (std::nothrow) ByteStream());
    if (chosen == nullptr || !chosen->Load(mFile, chosenPosition, chosenSize)) {
        Warn("ERROR: memory copy failed");
        return nullptr;
    }

    std::unique_ptr<SkMemoryStream> stream(
        new (std::nothrow) SkMemoryStream(chosen->Ref(), chosen->Size(), false));
    if (stream == nullptr) {
        Warn("Couldn't create SkStream");
        return nullptr;
    }
    std::unique_ptr<SkImageDecoder> decoder(SkImageDecoder::Factory(stream.get()));
    if (decoder == nullptr) {
        Warn("SkImageDecoder::Factory returned null");
        return nullptr;
    }
    decoder->setSampleSize(1);
    // Declared before the bitmaps, which point into its block, so that it outlives them.
    FramePixels framePixels;
    decoder->setAllocator(&framePixels);
    std::unique_ptr<SkBitmap> bitmap(new (std::nothrow) SkBitmap());
    if (bitmap == nullptr) {
        Warn("ERROR: bitmap not created, no memory");
        return nullptr;
    }
    if (!decoder->decode(stream.get(), bitmap.get(), SkBitmap::kRGB_565_Config,
                         SkImageDecoder::kDecodePixels_Mode)) {
        Warn("ERROR: decoder->decode returned false");
        return nullptr;
    }
    if (bitmap->config() != SkBitmap::kRGB_565_Config) {
        if (!bitmap->canCopyTo(SkBitmap::kRGB_565_Config)) {
            Warn("ERROR: couldn't conver image to kRGB_565_Config");
            return nullptr;
        }
        std::unique_ptr<SkBitmap> converted(new (std::nothrow) SkBitmap());
        if (converted == nullptr) {
            Warn("ERROR: cannot instantiate a SkBitmap object.");
            return nullptr;
        }
        converted->setConfig(SkBitmap::kRGB_565_Config, bitmap->width(), bitmap->height(), 0,
                             kPremul_SkAlphaType);
        if (!converted->allocPixels(&framePixels, nullptr)) {
            Warn("ERROR: failed to allocate pixel buffer");
            return nullptr;
        }
        if (!bitmap->copyTo(converted.get(), SkBitmap::kRGB_565_Config, nullptr)) {
            Warn("ERROR: failed to copy to new bitmap");
            return nullptr;
        }
        bitmap = std::move(converted);
    }
    return FrameOf(*bitmap, &framePixels);
}

}  // namespace TARN
