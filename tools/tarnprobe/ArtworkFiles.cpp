/*
 * Recognises artwork formats by their leading bytes, builds output names that stay under the
 * chosen directory, and writes the requested files. WriteRequestedFiles takes the report's icons
 * and wallpapers first, then the decoded icon as a PNG, and sends both through WriteOutputFile,
 * which creates the directory and sets the rules on what may be replaced. A failed write is added
 * to the report's problems and the remaining files are still tried.
 */
#include "tools/tarnprobe/ArtworkFiles.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/tarnprobe/IconPng.h"
#include "tools/tarnprobe/Probe.h"

namespace tarnprobe {

namespace {

bool StartsWith(const uint8_t* bytes, uint32_t size, const uint8_t* prefix, uint32_t length) {
    return size >= length && std::memcmp(bytes, prefix, length) == 0;
}

uint32_t BigEndian32(const uint8_t* p) {
    // The casts come first because a byte would otherwise be promoted to a signed int, and a top
    // byte of 0x80 or more would be shifted into its sign bit.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The path's parts without empty and "." ones; ".." becomes "__" so nothing leaves DIR.
std::string ContainedPath(const std::string& path) {
    // "/a/./../b//c" becomes "a/__/b/c": the leading and doubled slashes give empty parts, which
    // are dropped like ".".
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

// The decoded icon as a PNG, or why there is none.
std::string IconPngOf(const android::VideoFrame* icon, std::vector<uint8_t>* png) {
    // An empty return means success, and the caller tests for just that.
    if (icon == nullptr) return "the file has no icon the library can decode";
    if (!EncodeIconPng(icon->mWidth, icon->mHeight, icon->mData, icon->mSize, png)) {
        return "cannot encode the icon as a PNG";
    }
    return "";
}

}  // namespace

ArtworkFormat SniffArtwork(const uint8_t* bytes, uint32_t size) {
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
    static const uint8_t kGif[] = {'G', 'I', 'F', '8'};
    static const uint8_t kBmp[] = {'B', 'M'};
    if (StartsWith(bytes, size, kPng, sizeof(kPng))) {
        ArtworkFormat format{"png", ".png", false, 0, 0};
        // A PNG cut off before byte 24 is still named as one, but without a size, since width and
        // height sit at bytes 16 and 20.
        if (size >= 24) {
            format.hasSize = true;
            format.width = BigEndian32(bytes + 16);
            format.height = BigEndian32(bytes + 20);
        }
        return format;
    }
    if (StartsWith(bytes, size, kJpeg, sizeof(kJpeg))) return {"jpeg", ".jpg", false, 0, 0};
    if (StartsWith(bytes, size, kGif, sizeof(kGif))) return {"gif", ".gif", false, 0, 0};
    if (StartsWith(bytes, size, kBmp, sizeof(kBmp))) return {"bmp", ".bmp", false, 0, 0};
    // Unknown or too short input gets the default format.
    return {};
}

std::string ArtworkFileName(const std::string& dir, const std::string& sourcePath, const char* kind,
                            int item, int position, const ArtworkFormat& format) {
    // With "out", "../m/a.tarn", "icon", 0, 1 and ".png" this gives
    // "out/__/m/a.tarn.icon-0-1.png".
    return dir + "/" + ContainedPath(sourcePath) + "." + kind + "-" + std::to_string(item) + "-" +
           std::to_string(position) + format.extension;
}

void WriteRequestedFiles(const ProbeOptions& options, const tarntools::FileIdentity& input,
                         const android::VideoFrame* icon, Report* report) {
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes, bool replace) {
        std::string error;
        if (WriteOutputFile(name, bytes.data(), bytes.size(), replace, input, options.inputs,
                            &error)) {
            return true;
        }
        report->problems.push_back("cannot write " + error);
        return false;
    };
    if (!options.artworksDir.empty() && report->movie) {
        for (auto* records : {&report->movie->icons, &report->movie->wallpapers}) {
            const char* kind = records == &report->movie->icons ? "icon" : "wallpaper";
            for (ArtworkRecord& record : *records) {
                for (size_t i = 0; i < record.artworks.size(); ++i) {
                    Artwork& art = record.artworks[i];
                    const std::string name = ArtworkFileName(options.artworksDir, report->file,
                                                             kind, static_cast<int>(record.item),
                                                             static_cast<int>(i), art.format);
                    // `writtenTo` is set only after a successful write, and an existing file is
                    // replaced only under the force option.
                    if (write(name, art.bytes, options.force)) art.writtenTo = name;
                    // Emptied even when the write failed, so the bytes cannot be used after this
                    // step.
                    art.bytes = {};
                }
            }
        }
    }
    if (options.iconPath.empty() || !report->accepted) return;
    std::vector<uint8_t> png;
    if (const std::string problem = IconPngOf(icon, &png); !problem.empty()) {
        // The icon is written with replacement allowed whatever the force option says, unlike the
        // artworks; the rule against overwriting inputs still holds.
        report->problems.push_back(problem);
    } else if (write(options.iconPath, png, true)) {
        report->iconWrittenTo = options.iconPath;
    }
}

bool WriteOutputFile(const std::string& path, const void* bytes, size_t size, bool replace,
                     const tarntools::FileIdentity& input,
                     const std::vector<tarntools::FileIdentity>& otherInputs, std::string* error) {
    const size_t slash = path.find_last_of('/');
    // A slash at position 0 means the file goes in the root, which needs no creating; "a/b/x.png"
    // creates "a/b". A directory that already exists is not a failure.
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
    // Passed by pointer, so `otherInputs` has to stay alive until the write returns.
    rules.moreInputs = &otherInputs;
    return tarntools::WriteFileSafely(path, bytes, size, rules, error);
}

}  // namespace tarnprobe
