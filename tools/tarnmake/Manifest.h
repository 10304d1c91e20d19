// The JSON manifest that describes a Tarn file, turned into the writers' description of it.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "authoring/StandardAtomWriter.h"

namespace tarnmake {

// A manifest error, naming the field (for example "tracks[1].language") and the problem.
class ManifestError : public std::runtime_error {
public:
    ManifestError(const std::string& field, const std::string& problem)
        : std::runtime_error(field + ": " + problem) {}
};

// Builds the file described by `manifest`; files named in it are read relative to `baseDir`.
TARN::TarnFileSpec SpecFromManifest(const nlohmann::json& manifest, const std::string& baseDir);

}  // namespace tarnmake
