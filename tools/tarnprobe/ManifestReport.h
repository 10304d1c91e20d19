// A report as a tarnmake manifest: `tarnprobe -f manifest a.tarn > m.json`, an edit, and
// `tarnmake m.json --media a.tarn -o b.tarn` change a file's metadata. Every record is written
// in file order with its value as stored, so an unedited manifest makes the same user metadata
// again; what a manifest cannot say is listed in its "not_carried" field. Artworks are carried
// in base64. A report of a movie without Tarn atoms gives a starter manifest: its tracks.
#pragma once

#include <nlohmann/json.hpp>

#include "tools/tarnprobe/ReportModel.h"

namespace tarnprobe {

// `report` was gathered for a manifest (ProbeOptions::forManifest) with every track shown;
// a report without a movie gives an empty object.
nlohmann::ordered_json ManifestOf(const Report& report);

}  // namespace tarnprobe
