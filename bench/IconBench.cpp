// The icon decode against its floor: libspng decoding the same PNG into a buffer of its own
// (RGB8, or RGBA8 with transparency applied, the formats the decoder asks libspng for), then the
// decoder alone into RGB 5-6-5, then getTarnIconImage on a file holding only that icon.
//
//   retriever_icon_bench --benchmark_filter=320x240
#include <benchmark/benchmark.h>
#include <spng.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "atoms/FormatConstants.h"
#include "authoring/PngWriter.h"
#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"
#include "base/platform/Properties.h"
#include "base/platform/SkImageDecoder.h"
#include "base/platform/VideoFrame.h"
#include "retriever/TarnMetadataRetrieverInterface.h"

namespace {

using TARN::ByteVector;
using TARN::PngLayout;
using TARN::RgbaImage;

// A picture with smooth areas and fine detail, as icons have: a gradient with a little noise,
// and, with `alpha`, an alpha ramp.
RgbaImage IconLike(uint32_t width, uint32_t height, bool alpha) {
    RgbaImage image = TARN::GradientImage(width, height);
    // A fixed seed gives the same noise on every run, which keeps the PNGs and their timings
    // comparable.
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            uint8_t* p = image.At(x, y);
            // Each channel takes three bits of the seed, starting one bit higher than the channel
            // before. The XOR touches only the low three bits, so a colour moves by at most 7.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(p[c] ^ ((seed >> (16 + c)) & 7));
            // Runs from 0 at the left edge to 255 at the right: at width 320, x = 100 gives 25500
            // / 319 = 79. A width of 1 divides by 1, not by 0.
            if (alpha) p[3] = static_cast<uint8_t>((x * 255) / (width > 1 ? width - 1 : 1));
        }
    }
    return image;
}

// One image to measure. The name becomes part of the benchmark names and of the temporary file's
// path, so it must be unique and fit for a file name.
struct Picture {
    const char* name;
    uint32_t width, height;
    PngLayout layout;
};

const Picture kPictures[] = {
    {"320x240_rgb8", 320, 240, PngLayout::kRgb8},
    {"320x240_rgba8", 320, 240, PngLayout::kRgba8},
    {"320x240_palette", 320, 240, PngLayout::kPalette8},
    {"1024x1024_rgba8", 1024, 1024, PngLayout::kRgba8},
    {"4096x4096_rgba8", 4096, 4096, PngLayout::kRgba8},
};

ByteVector Encode(const Picture& picture) {
    const bool alpha = picture.layout == PngLayout::kRgba8;
    // A palette holds at most 256 colours, which the noise of IconLike could exceed, so that
    // layout starts from a plain image whose pixels are all replaced below.
    RgbaImage image = picture.layout == PngLayout::kPalette8
                          ? TARN::SolidImage(picture.width, picture.height, 10, 20, 30, 255)
                          : IconLike(picture.width, picture.height, alpha);
    if (picture.layout == PngLayout::kPalette8) {
        // 256 colours, some translucent: a palette with a tRNS chunk.
        for (uint32_t y = 0; y < image.height; ++y) {
            for (uint32_t x = 0; x < image.width; ++x) {
                uint8_t* p = image.At(x, y);
                // Pixels share a colour in 4 x 4 blocks. At 320 x 240 the index runs from 0 to 79
                // + 59 = 138, below the point where it wraps.
                const uint8_t index = static_cast<uint8_t>((x / 4 + y / 4) & 0xFF);
                p[0] = index;
                p[1] = static_cast<uint8_t>(255 - index);
                p[2] = static_cast<uint8_t>(index * 3);
                // Indexes 0 to 31 get alpha 0 to 248 in steps of 8. Alpha, like the colours,
                // depends on the index alone, so the distinct values still fit a palette.
                p[3] = index < 32 ? static_cast<uint8_t>(index * 8) : 255;
            }
        }
    }
    ByteVector png;
    if (!TARN::EncodePng(image, {picture.layout}, &png)) {
        std::fprintf(stderr, "cannot encode %s\n", picture.name);
        std::exit(1);
    }
    return png;
}

void SpngDecode(benchmark::State& state, const ByteVector& png) {
    for (auto _ : state) {
        // A context holds the state of one PNG, so each iteration makes a new one and its set-up
        // is part of the time.
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, png.data(), png.size());
        spng_ihdr ihdr;
        spng_get_ihdr(ctx, &ihdr);
        spng_trns trns;
        // spng_get_trns returns 0 when the PNG has a tRNS chunk. The palette picture becomes RGBA8
        // that way, and the rgb8 picture, with neither alpha nor tRNS, stays RGB8.
        const bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                           ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                           spng_get_trns(ctx, &trns) == 0;
        const int format = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
        // The size depends on the format: 320 x 240 takes 230,400 bytes as RGB8 and 307,200 as
        // RGBA8.
        size_t size = 0;
        spng_decoded_image_size(ctx, format, &size);
        std::unique_ptr<uint8_t[]> out(new uint8_t[size]);
        if (spng_decode_image(ctx, out.get(), size, format, alpha ? SPNG_DECODE_TRNS : 0) != 0) {
            state.SkipWithError("libspng failed");
        }
        benchmark::DoNotOptimize(out.get());
        spng_ctx_free(ctx);
    }
}

void StandInDecode(benchmark::State& state, const ByteVector& png) {
    for (auto _ : state) {
        // Stream, decoder and bitmap are new in each iteration, so their set-up is timed and no
        // pixels carry over.
        SkMemoryStream stream(png.data(), static_cast<unsigned int>(png.size()), false);
        std::unique_ptr<SkImageDecoder> decoder(SkImageDecoder::Factory(&stream));
        SkBitmap bitmap;
        if (!decoder || !decoder->decode(&stream, &bitmap, SkBitmap::kRGB_565_Config,
                                         SkImageDecoder::kDecodePixels_Mode)) {
            state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(bitmap.getPixels());
    }
}

void IconImage(benchmark::State& state, const std::string& path) {
    std::unique_ptr<TARN::TarnMetadataRetrieverInterface> r(
        TARN::TarnMetadataRetrieverInterface::create());
    // Opened once, ahead of the timed loop, so that the result is the cost of the icon query and
    // not of opening the file.
    if (!r->setDataSource(path.c_str())) {
        state.SkipWithError("setDataSource failed");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<android::VideoFrame> frame(r->getTarnIconImage());
        if (frame == nullptr) state.SkipWithError("no icon");
        benchmark::DoNotOptimize(frame.get());
    }
}

std::string WriteIconFile(const Picture& picture, const ByteVector& png) {
    // The number 7 ties the parts together: the icon record refers to entry 1 under 7, the sample
    // index carries the same 7, and mtsd holds the PNG itself. Changed in one place only, the
    // record would no longer match the index.
    TARN::UserMetadata usmt;
    usmt.records = std::vector<TARN::MetadataRecord>{
        TARN::ArtworkRecord(TARN::MetadataType::kIconImage, "eng", {{7, 1}})};
    usmt.sampleIndex = TARN::SampleIndex{0, 0, 7, TARN::SampleEntries({png})};
    TARN::TarnFileSpec plan;
    plan.movie.usmt = usmt;
    plan.mtsd = std::vector<ByteVector>{png};
    const ByteVector bytes = TARN::TarnFileBytes(plan).Data();
    const std::string path = std::string("/tmp/tarn-icon-bench-") + picture.name + ".tarn";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(out);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    property_set("persist.sys.language", "en");
    std::vector<std::string> paths;
    for (const Picture& picture : kPictures) {
        const ByteVector png = Encode(picture);
        const std::string name = picture.name;
        // RegisterBenchmark keeps copies of its extra arguments, so `png` and the path may go out
        // of scope before the benchmarks run.
        benchmark::RegisterBenchmark(("Spng/" + name).c_str(), SpngDecode, png)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Decoder/" + name).c_str(), StandInDecode, png)
            ->Unit(benchmark::kMicrosecond);
        paths.push_back(WriteIconFile(picture, png));
        benchmark::RegisterBenchmark(("GetTarnIconImage/" + name).c_str(), IconImage, paths.back())
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The files must stay until the run is over, because IconImage opens them when its benchmark
    // starts, not when it is registered.
    for (const std::string& path : paths) unlink(path.c_str());
    return 0;
}
