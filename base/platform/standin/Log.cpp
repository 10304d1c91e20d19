/*
 * Formats Android log calls into a fixed stack buffer and passes the text to one process-wide
 * atomic sink, or to stderr when no sink is installed.
 */
#include "base/platform/standin/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "base/HostHooks.h"

namespace {

void DefaultSink(int priority, const char* tag, const char* text) {
    const char letter = priority >= ANDROID_LOG_ERROR ? 'E' : 'W';
    std::fprintf(stderr, "%c/%s: %s\n", letter, tag, text);
}

std::atomic<TARN::LogSink> gSink{nullptr};

}  // namespace

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    TARN::LogSink sink = gSink.load(std::memory_order_acquire);
    // What the default sink drops is not formatted either.
    if (sink == nullptr && prio < ANDROID_LOG_WARN) return 0;
    // Longer text is cut to 1023 characters and a NUL, while the return value still gives the full
    // formatted length.
    char text[1024];
    va_list args;
    va_start(args, fmt);
    const int written = std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    if (written < 0) return written;
    (sink != nullptr ? sink : DefaultSink)(prio, tag != nullptr ? tag : "", text);
    return written;
}

namespace TARN {

void setLogSink(LogSink sink) { gSink.store(sink, std::memory_order_release); }

}  // namespace TARN
