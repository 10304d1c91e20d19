#include <cstdlib>
#include <new>

#include "base/platform/Properties.h"
#include "retriever/TarnFilteredMetadataRetriever.h"
#include "retriever/TarnMetadataRetriever.h"

namespace TARN {

TarnMetadataRetrieverInterface* TarnMetadataRetrieverInterface::create() {
    char value[PROPERTY_VALUE_MAX];
    property_get("debug.libtarnengine.filteraudio", value, "1");
    if (std::atoi(value) == 1) return new (std::nothrow) TarnFilteredMetadataRetriever();
    return new (std::nothrow) TarnMetadataRetriever();
}

}  // namespace TARN
