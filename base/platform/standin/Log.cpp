#include "base/platform/standin/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "retriever/TarnHostHooks.h"

namespace {

void DefaultSink(int priority, const char* tag, const char* text) {
    if (priority < ANDROID_LOG_WARN) return;
    const char letter = priority >= ANDROID_LOG_ERROR ? 'E' : 'W';
    std::fprintf(stderr, "%c/%s: %s\n", letter, tag, text);
}

std::atomic<TARN::LogSink> gSink{nullptr};

}  // namespace

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    const int written = std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    if (written < 0) return written;
    TARN::LogSink sink = gSink.load(std::memory_order_acquire);
    (sink != nullptr ? sink : DefaultSink)(prio, tag != nullptr ? tag : "", text);
    return written;
}

namespace TARN {

void setLogSink(LogSink sink) { gSink.store(sink, std::memory_order_release); }

}  // namespace TARN
