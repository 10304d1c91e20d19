// The log tag of the retriever.
#pragma once

namespace TARN {

constexpr const char* kRetrieverLogTag = "TarnMetadataRetriever";

}  // namespace TARN
