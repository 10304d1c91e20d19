// The platform log, __android_log_print and its priorities: liblog's own in a build against
// the platform libraries, our stand-in otherwise. Either way a host receives the lines through
// TARN::setLogSink (base/HostHooks.h).
#pragma once

#include "base/platform/PlatformConfig.h"

#if TARN_WITH_PLATFORM_LIBS
#include <android/log.h>
#else
#include "base/platform/standin/Log.h"
#endif
