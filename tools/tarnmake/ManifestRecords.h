// The metadata records a manifest gives the movie or a track, with the shorthands beside their
// list (titles, icons, wallpapers, a track's property kind), the artworks they store and the
// definitions of user types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "authoring/StandardAtomWriter.h"
#include "tools/tarnmake/ManifestField.h"

namespace tarnmake::manifest {

// What the records of a manifest gather as they are read: the artworks (the MTSD samples, in
// the order records name them, all in the movie's sample index) and the warnings.
struct PlanState {
    uint32_t indexId = 1;
    std::string baseDir;
    std::vector<ByteVector> samples;
    uint64_t mtsdSize = TARN::kUuidHeaderSize;
    std::vector<std::string> warnings;
};

// The records of a movie or a track: its titles, icons and wallpapers (`root` may lack any of
// them) with the list beside them, and `propertyKind`, when given and not null, a track's
// property_kind shorthand.
std::vector<TARN::MetadataRecord> PlanRecords(const Field& root, const Field* propertyKind,
                                              PlanState* state);

// MTDF definitions: {type, language, description or description_hex, encoding}.
std::vector<TARN::MetadataDefinition> Definitions(const Field& list);

// The track's user metadata: its property record first, then titles, then its records. A
// track whose records hold a track property gets no other unless `property_kind` asks.
std::optional<TARN::UserMetadata> TrackMetadata(const Field& f,
                                                std::optional<uint32_t> propertyKind,
                                                PlanState* store);

}  // namespace tarnmake::manifest
