// android::String8: libutils' own in a build against the platform libraries, our stand-in
// otherwise.
#pragma once

#include "base/platform/PlatformConfig.h"

#if TARN_WITH_PLATFORM_LIBS
#include <utils/String8.h>
#else
#include "base/platform/standin/String8.h"
#endif
