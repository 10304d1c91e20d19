// The log sink of a build against the platform's liblog: the sink is installed as liblog's
// own logger, so it receives every line of the process's platform log, the library's included.
// Without a sink, liblog's default logger is back in place: logd's on a device, stderr's on a
// host, as liblog itself starts.
#include <android/log.h>

#include <atomic>

#include "base/HostHooks.h"
#include "base/platform/PlatformConfig.h"

namespace {

std::atomic<TARN::LogSink> gSink{nullptr};
// liblog's minimum priority before a sink lowered it to DEBUG.
std::atomic<int> gPriorityBefore{ANDROID_LOG_DEFAULT};

#if TARN_ON_DEVICE
constexpr __android_logger_function kDefaultLogger = __android_log_logd_logger;
#else
constexpr __android_logger_function kDefaultLogger = __android_log_stderr_logger;
#endif

void Deliver(TARN::LogSink sink, int priority, const char* tag, const char* message) {
    sink(priority, tag != nullptr ? tag : "", message != nullptr ? message : "");
}

#if TARN_LOGGER_TAKES_MESSAGE_RECORD
// Android 11 and later: the message is part of the record.
void ForwardToSink(const __android_log_message* record) {
    const TARN::LogSink sink = gSink.load(std::memory_order_acquire);
    if (sink == nullptr) return kDefaultLogger(record);
    Deliver(sink, record->priority, record->tag, record->message);
}
#else
// The record and the message apart, as Debian's liblog has them.
void ForwardToSink(const __android_logger_data* data, const char* message) {
    const TARN::LogSink sink = gSink.load(std::memory_order_acquire);
    if (sink == nullptr) return kDefaultLogger(data, message);
    Deliver(sink, data->priority, data->tag, message);
}
#endif

}  // namespace

namespace TARN {

void setLogSink(LogSink sink) {
    LogSink before = gSink.exchange(sink, std::memory_order_acq_rel);
    if (sink != nullptr && before == nullptr) {
        // DEBUG lines reach a sink, as they do with the library's own log.
        gPriorityBefore.store(__android_log_set_minimum_priority(ANDROID_LOG_DEBUG));
        __android_log_set_logger(ForwardToSink);
    } else if (sink == nullptr && before != nullptr) {
        __android_log_set_logger(kDefaultLogger);
        __android_log_set_minimum_priority(gPriorityBefore.load());
    }
}

}  // namespace TARN
