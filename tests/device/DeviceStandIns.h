// Test stand-ins for what a device provides: libcutils' property_get and property_set over a
// small table, and liblog's logger functions. Each records its calls, in order, as text.
#pragma once

#include <android/log.h>

#include <string>
#include <vector>

namespace device {

// The calls since the last Reset(), such as "property_set(key, value)" or "set_logger(logd)".
const std::vector<std::string>& Calls();
// Empties the calls and the property table; the device accepts every property_set again and
// liblog's minimum priority is `priority`.
void Reset(int priority = ANDROID_LOG_INFO);
// From now on property_set fails, as it does where SELinux refuses the caller.
void RefuseProperties();
// The logger liblog would call now.
__android_logger_function InstalledLogger();
int MinimumPriority();

}  // namespace device
