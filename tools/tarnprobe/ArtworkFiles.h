// Artwork formats, the names extracted artworks get, and the step that writes them and the
// decoded icon's PNG once a report is gathered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/platform/VideoFrame.h"
#include "tools/common/OutputFile.h"
#include "tools/tarnprobe/ReportModel.h"

namespace tarnprobe {

struct ProbeOptions;

ArtworkFormat SniffArtwork(const uint8_t* bytes, uint32_t size);

// DIR/<source>.<kind>-<item>-<position><ext>, where <source> is the probed file's path as it
// was given or found under a directory given (so two inputs never share a name), without
// leading slashes or "." parts, and with ".." parts written as "__".
std::string ArtworkFileName(const std::string& dir, const std::string& sourcePath, const char* kind,
                            int item, int position, const ArtworkFormat& format);

// Writes what the options ask for once the report is gathered: every artwork of the report's
// icons and wallpapers under --extract-artworks (their bytes, gathered for it, are dropped once
// written) and, for a file the library accepted, `icon` (the icon it decoded; null when it has
// none it can decode) as a PNG at --icon. Where each went, and what failed, goes in the report.
void WriteRequestedFiles(const ProbeOptions& options, const tarntools::FileIdentity& input,
                         const android::VideoFrame* icon, Report* report);

// Writes an output file safely (tools/common/OutputFile.h), making its directory first; never
// over the probed file or any of `otherInputs`. `replace` allows replacing another existing
// file.
bool WriteOutputFile(const std::string& path, const void* bytes, size_t size, bool replace,
                     const tarntools::FileIdentity& input,
                     const std::vector<tarntools::FileIdentity>& otherInputs, std::string* error);

}  // namespace tarnprobe
