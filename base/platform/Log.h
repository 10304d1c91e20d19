// Host stand-in for the Android log (liblog).
#pragma once

enum {
    ANDROID_LOG_DEBUG = 3,
    ANDROID_LOG_INFO = 4,
    ANDROID_LOG_WARN = 5,
    ANDROID_LOG_ERROR = 6,
};

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

namespace android {

// Receives every formatted log line, DEBUG included. Process-wide, like the platform log.
using LogSink = void (*)(int priority, const char* tag, const char* text);

// Installs `sink`; null restores the default sink, which writes WARN and above to stderr as
// "W/Tag: text".
void setLogSink(LogSink sink);

}  // namespace android
