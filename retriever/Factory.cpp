/*
 * Creates the retriever that a system property selects, and answers questions about a retriever
 * held only through its interface. The helpers find the concrete class with dynamic_cast and
 * forward to it, so a null retriever falls through to their default answer.
 */
#include <cstdlib>
#include <new>

#include "base/platform/Properties.h"
#include "retriever/TarnFilteredMetadataRetriever.h"
#include "retriever/TarnMetadataRetriever.h"

namespace TARN {

TarnMetadataRetrieverInterface* TarnMetadataRetrieverInterface::create() {
    char value[PROPERTY_VALUE_MAX];
    // An unset property defaults to "1" and gives the filtering retriever. Any value that atoi
    // does not read as 1, such as "0" or "off", gives the plain one. The caller gets null when
    // memory runs out.
    property_get("debug.libtarnengine.filteraudio", value, "1");
    if (std::atoi(value) == 1) return new (std::nothrow) TarnFilteredMetadataRetriever();
    return new (std::nothrow) TarnMetadataRetriever();
}

bool LastParseResultOf(const TarnMetadataRetrieverInterface* retriever, int* code) {
    if (auto* filtered = dynamic_cast<const TarnFilteredMetadataRetriever*>(retriever)) {
        return filtered->lastParseResult(code);
    }
    if (auto* plain = dynamic_cast<const TarnMetadataRetriever*>(retriever)) {
        return plain->lastParseResult(code);
    }
    return false;
}

const TarnMpeg4File* ParsedTreeOf(const TarnMetadataRetrieverInterface* retriever) {
    if (auto* filtered = dynamic_cast<const TarnFilteredMetadataRetriever*>(retriever)) {
        return filtered->parsedTree();
    }
    if (auto* plain = dynamic_cast<const TarnMetadataRetriever*>(retriever)) {
        return plain->parsedTree();
    }
    return nullptr;
}

int OriginalTrackIndexOf(const TarnMetadataRetrieverInterface* retriever, int trackIndex) {
    if (auto* filtered = dynamic_cast<const TarnFilteredMetadataRetriever*>(retriever)) {
        return filtered->getOriginalTrackIndex(trackIndex);
    }
    // Without filtering, the index is already the original one.
    return trackIndex;
}

TarnMetadataRetriever* PlainRetrieverOf(TarnMetadataRetrieverInterface* retriever) {
    return dynamic_cast<TarnMetadataRetriever*>(retriever);
}

}  // namespace TARN
