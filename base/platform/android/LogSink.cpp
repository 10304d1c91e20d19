// The log sink of a build against the platform's liblog: the sink is installed as liblog's
// own logger, so it receives every line of the process's platform log, the library's included.
#include <android/log.h>

#include <atomic>

#include "retriever/TarnHostHooks.h"

namespace {

std::atomic<TARN::LogSink> gSink{nullptr};
// liblog's minimum priority before a sink lowered it to DEBUG.
std::atomic<int> gPriorityBefore{ANDROID_LOG_DEFAULT};

void ForwardToSink(const __android_logger_data* data, const char* message) {
    TARN::LogSink sink = gSink.load(std::memory_order_acquire);
    if (sink == nullptr) {
        __android_log_stderr_logger(data, message);
        return;
    }
    sink(data->priority, data->tag != nullptr ? data->tag : "", message);
}

}  // namespace

namespace TARN {

void setLogSink(LogSink sink) {
    LogSink before = gSink.exchange(sink, std::memory_order_acq_rel);
    if (sink != nullptr && before == nullptr) {
        // DEBUG lines reach a sink, as they do with the library's own log.
        gPriorityBefore.store(__android_log_set_minimum_priority(ANDROID_LOG_DEBUG));
        __android_log_set_logger(ForwardToSink);
    } else if (sink == nullptr && before != nullptr) {
        __android_log_set_logger(__android_log_stderr_logger);
        __android_log_set_minimum_priority(gPriorityBefore.load());
    }
}

}  // namespace TARN
