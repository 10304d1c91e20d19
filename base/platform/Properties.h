// The system properties (libcutils): property_get and property_set. On a device they are
// libcutils' own, so the device's properties reach the library; elsewhere they are the
// library's in-process table, which a host fills through TARN::setProperty.
#pragma once

#include "base/platform/PlatformConfig.h"

#if TARN_ON_DEVICE
#include <cutils/properties.h>
#else
#define PROPERTY_VALUE_MAX 92

extern "C" {

// Copies the value of `key` (or `default_value` when unset) into `value`, which holds
// PROPERTY_VALUE_MAX bytes, and returns the length copied.
int property_get(const char* key, char* value, const char* default_value);

// Sets `key` in the in-process table; an empty or null value unsets it. Returns 0, or -1 when
// the key or value is too long.
int property_set(const char* key, const char* value);
}
#endif
