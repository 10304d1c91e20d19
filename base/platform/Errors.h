// Host stand-in for the status codes of the Android utility and media libraries.
#pragma once

#include <cstdint>

namespace android {

using status_t = int32_t;

enum : status_t {
    OK = 0,
    NO_MEMORY = -12,
    NO_INIT = -19,
    ERROR_MALFORMED = -1007,
    ERROR_UNSUPPORTED = -1010,
};

}  // namespace android
