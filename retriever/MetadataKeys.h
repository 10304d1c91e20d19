// The media framework's numbers of the metadata keys the retrievers answer, and its names for
// them. The one table of key numbers: the retrievers, the tools, the fuzz harness and the
// benchmarks take them from here.
#pragma once

namespace TARN {

enum MetadataKey : int {
    kKeyDate = 5,
    kKeyTitle = 7,
    kKeyDuration = 9,
    kKeyNumTracks = 10,
    kKeyMimeType = 12,
    kKeyHasAudio = 16,
    kKeyHasVideo = 17,
    kKeyVideoWidth = 18,
    kKeyVideoHeight = 19,
    kKeyProtected = 22,
};

struct NamedMetadataKey {
    MetadataKey key;
    const char* name;
};

// Every key the retrievers answer, in key order, with the framework's name.
constexpr NamedMetadataKey kAnsweredKeys[] = {
    {kKeyDate, "date"},
    {kKeyTitle, "title"},
    {kKeyDuration, "duration"},
    {kKeyNumTracks, "num_tracks"},
    {kKeyMimeType, "mimetype"},
    {kKeyHasAudio, "has_audio"},
    {kKeyHasVideo, "has_video"},
    {kKeyVideoWidth, "video_width"},
    {kKeyVideoHeight, "video_height"},
    {kKeyProtected, "protected"},
};

}  // namespace TARN
