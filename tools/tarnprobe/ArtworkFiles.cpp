#include "tools/tarnprobe/ArtworkFiles.h"

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/platform/VideoFrame.h"

namespace tarnprobe {

namespace {

bool StartsWith(const uint8_t* bytes, uint32_t size, const uint8_t* prefix, uint32_t length) {
    return size >= length && std::memcmp(bytes, prefix, length) == 0;
}

uint32_t BigEndian32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The path's parts without empty and "." ones; ".." becomes "__" so nothing leaves DIR.
std::string ContainedPath(const std::string& path) {
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!out.empty()) out.push_back('/');
            out += part == ".." ? "__" : part;
        }
        start = end + 1;
    }
    return out;
}

}  // namespace

ArtworkFormat SniffArtwork(const uint8_t* bytes, uint32_t size) {
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
    static const uint8_t kGif[] = {'G', 'I', 'F', '8'};
    static const uint8_t kBmp[] = {'B', 'M'};
    if (StartsWith(bytes, size, kPng, sizeof(kPng))) {
        ArtworkFormat format{"png", ".png"};
        if (size >= 24) {
            format.hasSize = true;
            format.width = BigEndian32(bytes + 16);
            format.height = BigEndian32(bytes + 20);
        }
        return format;
    }
    if (StartsWith(bytes, size, kJpeg, sizeof(kJpeg))) return {"jpeg", ".jpg"};
    if (StartsWith(bytes, size, kGif, sizeof(kGif))) return {"gif", ".gif"};
    if (StartsWith(bytes, size, kBmp, sizeof(kBmp))) return {"bmp", ".bmp"};
    return {"unknown", ".bin"};
}

std::string ArtworkFileName(const std::string& dir, const std::string& sourcePath, const char* kind,
                            int item, int position, const ArtworkFormat& format) {
    return dir + "/" + ContainedPath(sourcePath) + "." + kind + "-" + std::to_string(item) + "-" +
           std::to_string(position) + format.extension;
}

bool WriteOutputFile(const std::string& path, const void* bytes, size_t size, bool replace,
                     const tarntools::FileIdentity& input,
                     const std::vector<tarntools::FileIdentity>& otherInputs, std::string* error) {
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        std::error_code failure;
        std::filesystem::create_directories(path.substr(0, slash), failure);
        if (failure) {
            *error = path.substr(0, slash) + ": " + failure.message();
            return false;
        }
    }
    tarntools::OutputRules rules;
    rules.replace = replace;
    rules.inputs.push_back(input);
    rules.moreInputs = &otherInputs;
    return tarntools::WriteFileSafely(path, bytes, size, rules, error);
}

bool EncodeIconPng(const android::VideoFrame& frame, std::vector<uint8_t>* out) {
    if (frame.mData == nullptr || frame.mWidth == 0 || frame.mHeight == 0) return false;
    const size_t stride = frame.mSize / frame.mHeight;
    if (stride < static_cast<size_t>(frame.mWidth) * 2) return false;
    std::vector<uint8_t> rgb(static_cast<size_t>(frame.mWidth) * frame.mHeight * 3);
    for (uint32_t y = 0; y < frame.mHeight; ++y) {
        const uint8_t* row = frame.mData + y * stride;
        for (uint32_t x = 0; x < frame.mWidth; ++x) {
            uint16_t pixel;
            std::memcpy(&pixel, row + 2 * x, 2);
            const uint8_t r = static_cast<uint8_t>((pixel >> 11) & 0x1F);
            const uint8_t g = static_cast<uint8_t>((pixel >> 5) & 0x3F);
            const uint8_t b = static_cast<uint8_t>(pixel & 0x1F);
            uint8_t* out = &rgb[(static_cast<size_t>(y) * frame.mWidth + x) * 3];
            out[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
            out[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
            out[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
        }
    }

    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (ctx == nullptr) return false;
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = frame.mWidth;
    ihdr.height = frame.mHeight;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    int error = spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    size_t pngSize = 0;
    void* png = error == 0 ? spng_get_png_buffer(ctx, &pngSize, &error) : nullptr;
    spng_ctx_free(ctx);
    if (png == nullptr) return false;
    const auto* bytes = static_cast<const uint8_t*>(png);
    out->assign(bytes, bytes + pngSize);
    std::free(png);
    return true;
}

}  // namespace tarnprobe
