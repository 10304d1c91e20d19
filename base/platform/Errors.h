// android::status_t and the status codes of libutils: its own utils/Errors.h in a build against
// the platform libraries, our stand-in otherwise.
#pragma once

#include "base/platform/PlatformConfig.h"

#if TARN_WITH_PLATFORM_LIBS
#include <utils/Errors.h>
#else
#include "base/platform/standin/Errors.h"
#endif
