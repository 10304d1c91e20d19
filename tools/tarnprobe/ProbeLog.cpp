/*
 * Hands each log line to the collector living on the thread that logged it, through a thread-local
 * pointer the collector sets on construction and clears on destruction; lines logged where no
 * collector lives are dropped.
 */
#include "tools/tarnprobe/ProbeLog.h"

#include "base/platform/Log.h"
#include "retriever/TarnHostHooks.h"

namespace tarnprobe {

namespace {

thread_local ThreadLogCollector* tCollector = nullptr;

void Sink(int priority, const char* tag, const char* text) {
    if (tCollector != nullptr) tCollector->add(priority, tag, text);
}

}  // namespace

void InstallLogSink() { TARN::setLogSink(Sink); }

// One collector per thread at a time: the pointer holds the newest, and its destructor leaves none
// in place.
ThreadLogCollector::ThreadLogCollector(int minPriority) : mMinPriority(minPriority) {
    tCollector = this;
}

ThreadLogCollector::~ThreadLogCollector() { tCollector = nullptr; }

void ThreadLogCollector::add(int priority, const char* tag, const char* text) {
    if (priority < mMinPriority) return;
    mLines.push_back({priority, tag, text});
}

}  // namespace tarnprobe
