/*
 * Picks a decoder for the bytes, decodes the picture, and converts the bitmap if needed; a step
 * that fails ends the run quietly.
 */
#include "fuzz/IconDecoderHarness.h"

#include <memory>

#include "base/platform/SkImageDecoder.h"

namespace TARN::fuzz {

void ExerciseIconDecoderOnBytes(const uint8_t* data, size_t size) {
    SkMemoryStream stream(data, static_cast<unsigned int>(size), false);
    std::unique_ptr<SkImageDecoder> decoder(SkImageDecoder::Factory(&stream));
    if (!decoder) return;
    decoder->setSampleSize(1);
    SkBitmap bitmap;
    if (!decoder->decode(&stream, &bitmap, SkBitmap::kRGB_565_Config,
                         SkImageDecoder::kDecodePixels_Mode)) {
        return;
    }
    // The decoder may produce another config than the one requested; only then is there something
    // to convert.
    if (bitmap.config() != SkBitmap::kRGB_565_Config &&
        bitmap.canCopyTo(SkBitmap::kRGB_565_Config)) {
        SkBitmap converted;
        if (converted.setConfig(SkBitmap::kRGB_565_Config, bitmap.width(), bitmap.height(), 0,
                                kPremul_SkAlphaType) &&
            converted.allocPixels(nullptr, nullptr)) {
            // Reached only once the target has its config and its pixels.
            bitmap.copyTo(&converted, SkBitmap::kRGB_565_Config, nullptr);
        }
    }
}

}  // namespace TARN::fuzz
