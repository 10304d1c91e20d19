// The log tag of the retriever, and its warnings.
#pragma once

#include "base/platform/Log.h"

namespace TARN {

constexpr const char* kRetrieverLogTag = "TarnMetadataRetriever";

// Logs `text` as it is, as a warning under the retriever's tag.
inline void LogWarning(const char* text) {
    __android_log_print(ANDROID_LOG_WARN, kRetrieverLogTag, "%s", text);
}

}  // namespace TARN
