// The media framework's numbers of the metadata keys the retrievers answer.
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

}  // namespace TARN
