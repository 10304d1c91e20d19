// The vector of the interface, TARN::Vector: libutils' android::Vector itself in a build
// against the platform libraries, our own otherwise.
#pragma once

#include "base/platform/PlatformConfig.h"

#if TARN_WITH_PLATFORM_LIBS
#include <utils/Vector.h>
namespace TARN {
using android::Vector;
}
#else
#include "base/platform/standin/Vector.h"
#endif
