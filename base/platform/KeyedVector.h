// android::KeyedVector: libutils' own in a build against the platform libraries, our stand-in
// otherwise.
#pragma once

#include "base/platform/PlatformConfig.h"

#if TARN_WITH_PLATFORM_LIBS
#include <utils/KeyedVector.h>
#else
#include "base/platform/standin/KeyedVector.h"
#endif
