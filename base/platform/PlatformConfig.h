// Which platform services this build of the library is compiled against. A CMake build writes
// its choices into base/TarnPlatformConfig.h; the module of a platform tree (Android.bp), which
// has no configure step, defines TARN_PLATFORM_SOONG and takes them from here.
#pragma once

#if defined(TARN_PLATFORM_SOONG)
// Android's own libutils and liblog.
#define TARN_WITH_PLATFORM_LIBS 1
// liblog's loggers receive one record that holds the message (Android 11 and later).
#define TARN_LOGGER_TAKES_MESSAGE_RECORD 1
#else
#include "base/TarnPlatformConfig.h"
#endif

// On a device the properties are the device's, through libcutils, and liblog's default logger
// is logd's; elsewhere the properties are the library's own table and the default logger writes
// to stderr. A test of the device paths on a host defines it to 1.
#ifndef TARN_ON_DEVICE
#if defined(__ANDROID__)
#define TARN_ON_DEVICE 1
#else
#define TARN_ON_DEVICE 0
#endif
#endif
