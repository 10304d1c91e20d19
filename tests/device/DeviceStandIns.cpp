/*
 * Replaces a device's property and logger functions with versions that keep their state in
 * file-level variables, so that a test can see what was called and what is in force. The extern
 * "C" functions first append a line of text to gCalls; those with state behind them then read or
 * change the property table, the logger or the priority. That state lasts for the whole process,
 * so a test starts from Reset().
 */
#include "tests/device/DeviceStandIns.h"

#include <cutils/properties.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace device {
namespace {

std::vector<std::string> gCalls;
std::map<std::string, std::string> gProperties;
bool gRefuse = false;
__android_logger_function gLogger = __android_log_logd_logger;
int gPriority = ANDROID_LOG_INFO;

void Record(const std::string& call) { gCalls.push_back(call); }

std::string LoggerName(__android_logger_function logger) {
    if (logger == __android_log_logd_logger) return "logd";
    if (logger == __android_log_stderr_logger) return "stderr";
    return "another";
}

}  // namespace

const std::vector<std::string>& Calls() { return gCalls; }

void Reset(int priority) {
    gCalls.clear();
    gProperties.clear();
    gRefuse = false;
    gLogger = __android_log_logd_logger;
    gPriority = priority;
}

void RefuseProperties() { gRefuse = true; }
__android_logger_function InstalledLogger() { return gLogger; }
int MinimumPriority() { return gPriority; }

}  // namespace device

using device::Record;

// libcutils: the value, else the default, cut to PROPERTY_VALUE_MAX - 1 bytes.
extern "C" int property_get(const char* key, char* value, const char* default_value) {
    Record(std::string("property_get(") + key + ", " + (default_value ? default_value : "null") +
           ")");
    auto it = device::gProperties.find(key);
    // A stored empty value counts as unset: the default is returned for it, as for a missing key.
    const std::string text = it != device::gProperties.end() && !it->second.empty()
                                 ? it->second
                                 : std::string(default_value != nullptr ? default_value : "");
    const size_t length = std::min(text.size(), size_t{PROPERTY_VALUE_MAX - 1});
    std::memcpy(value, text.data(), length);
    value[length] = '\0';
    return static_cast<int>(length);
}

extern "C" int property_set(const char* key, const char* value) {
    Record(std::string("property_set(") + key + ", " + value + ")");
    // The call is already recorded here, so Calls() shows a refused attempt too, while the table
    // keeps its earlier value.
    if (device::gRefuse) return -1;
    device::gProperties[key] = value;
    return 0;
}

extern "C" void __android_log_set_logger(__android_logger_function logger) {
    Record("set_logger(" + device::LoggerName(logger) + ")");
    device::gLogger = logger;
}

extern "C" int32_t __android_log_set_minimum_priority(int32_t priority) {
    Record("set_minimum_priority(" + std::to_string(priority) + ")");
    // The caller gets the priority being replaced: after a plain Reset(), setting ANDROID_LOG_WARN
    // returns ANDROID_LOG_INFO.
    const int before = device::gPriority;
    device::gPriority = priority;
    return before;
}

extern "C" void __android_log_logd_logger(const __android_log_message* message) {
    Record(std::string("logd(") + message->tag + ": " + message->message + ")");
}

extern "C" void __android_log_stderr_logger(const __android_log_message* message) {
    Record(std::string("stderr(") + message->tag + ": " + message->message + ")");
}
