// Host stand-in for the status codes of libutils (utils/Errors.h).
#pragma once

#include <cstdint>

namespace android {

using status_t = int32_t;

enum : status_t {
    OK = 0,
    NO_MEMORY = -12,
    NO_INIT = -19,
};

}  // namespace android
