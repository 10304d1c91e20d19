// The media framework's status codes the library returns. No Debian library carries them, so
// they are our own in every build.
#pragma once

#include "base/platform/Errors.h"

namespace android {

enum : status_t {
    ERROR_MALFORMED = -1007,
    ERROR_UNSUPPORTED = -1010,
};

}  // namespace android
