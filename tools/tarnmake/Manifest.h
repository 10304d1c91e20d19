// The JSON manifest that describes a Tarn file, turned into the writers' description of it.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/StandardAtomWriter.h"
#include "tools/tarnmake/HeaderEdits.h"
#include "tools/tarnmake/MediaFile.h"

namespace tarnmake {

// A manifest error, naming the field (for example "tracks[1].language") and the problem.
class ManifestError : public std::runtime_error {
  public:
    ManifestError(const std::string& field, const std::string& problem)
        : std::runtime_error(field + ": " + problem) {}
};

struct ManifestPlan {
    TARN::TarnFileSpec file;
    bool profileGiven = false;  // else a file made over media derives its profile
    HeaderEdits headers;        // over media: what changes in its movie atom's headers
    // What the file the manifest was made from held and the manifest cannot say, as
    // `tarnprobe -f manifest` listed it.
    std::vector<std::string> notCarried;
    std::vector<std::string> warnings;  // what the manifest asks that may not be meant
};

// Builds the file described by `manifest`; files named in it are read relative to `baseDir`.
// With `media`, the movie and its tracks come from the media: the manifest's tracks name media
// tracks by track ID, and what it says of the media must agree with it.
ManifestPlan PlanFromManifest(const nlohmann::json& manifest, const std::string& baseDir,
                              const MediaFile* media = nullptr);

}  // namespace tarnmake
