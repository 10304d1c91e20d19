// Track layouts for the audio-filtering retriever: "soun" tracks with an mp4a entry whose
// AudioSpecificConfig gives the channel count, and a track property record (kind 1) in the
// track's user metadata. File track i gets the track ID kTrackIdBase + i, so that IDs and
// indices never coincide.
//
//   TarnFileSpec file = FileWithTracks({Video(), Audio("eng", 2), Audio("eng", 6, false)});
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"

namespace TARN::test {

constexpr uint32_t kTrackIdBase = 100;

// An audio track whose AudioSpecificConfig carries `channels` as its channel configuration.
inline TrackSpec Audio(const std::string& language, uint8_t channels, bool enabled = true) {
    Mp4aSpec mp4a;
    mp4a.channelCount = 2;  // the entry's own field; the configuration overrides it
    mp4a.esds->decoderSpecificInfo = AudioSpecificConfig(2, 3, channels);
    TrackSpec track = AudioTrack(0, language, mp4a);
    track.enabled = enabled;
    track.usmt = UserMetadata{};
    track.usmt->records = std::vector<MetadataRecord>{TrackPropertyRecord(1)};
    return track;
}

// A 5.1 track described by channel configuration 0 and a program_config_element.
inline TrackSpec AudioWithPce(const std::string& language, bool enabled = true) {
    TrackSpec track = Audio(language, 2, enabled);
    track.audio.at(0).esds->decoderSpecificInfo = AudioSpecificConfigWithPce();
    return track;
}

inline TrackSpec Video() {
    TrackSpec track = VideoTrack(0, "eng");
    track.usmt = UserMetadata{};
    track.usmt->records = std::vector<MetadataRecord>{TrackPropertyRecord(1)};
    return track;
}

// User metadata without a type-10 record.
inline TrackSpec WithoutTrackProperty(TrackSpec track) {
    track.usmt->records = std::vector<MetadataRecord>{TextRecord(1, "eng", "no property")};
    return track;
}

inline TrackSpec WithKind(TrackSpec track, uint32_t kind) {
    track.usmt->records = std::vector<MetadataRecord>{TrackPropertyRecord(kind)};
    return track;
}

// No "mp4a" entry in the stsd.
inline TrackSpec WithoutMp4a(TrackSpec track) {
    track.audio.clear();
    return track;
}

// A file holding `tracks` in this order, numbered kTrackIdBase + 1, + 2, ...
inline TarnFileSpec FileWithTracks(std::vector<TrackSpec> tracks) {
    for (size_t i = 0; i < tracks.size(); ++i) {
        tracks[i].trackId = kTrackIdBase + static_cast<uint32_t>(i) + 1;
    }
    TarnFileSpec file;
    file.movie.tracks = std::move(tracks);
    return file;
}

}  // namespace TARN::test
