#include <cstdlib>
#include <new>

#include "base/platform/Properties.h"
#include "retriever/TarnMetadataRetriever.h"

namespace TARN {

TarnMetadataRetrieverInterface* TarnMetadataRetrieverInterface::create() {
    char value[PROPERTY_VALUE_MAX];
    property_get("debug.libtarnengine.filteraudio", value, "1");
    // The audio-filtering retriever joins here once it exists.
    return new (std::nothrow) TarnMetadataRetriever();
}

}  // namespace TARN
