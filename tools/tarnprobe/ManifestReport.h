// A probe report as a tarnmake manifest: `tarnprobe -f manifest a.tarn > m.json`, an edit, and
// `tarnmake m.json --media a.tarn -o b.tarn` change a file's metadata. The artworks are carried
// in the manifest in base64.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tarnprobe {

// `report` is the plain retriever's report of `path` (every track shown).
nlohmann::ordered_json ManifestOf(const nlohmann::ordered_json& report, const std::string& path);

}  // namespace tarnprobe
