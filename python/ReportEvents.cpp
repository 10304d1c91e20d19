/*
 * Records a report as a flat list of events, with the bytes of keys and strings in one buffer that
 * events refer to by offset. A stack of open containers lets each value raise its container's
 * count on arrival. ThreadReportEvents lends the thread's kept recorder, or its own while that one
 * is in use.
 */
#include "python/ReportEvents.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace tarnpython {

namespace {

bool Ascii(std::string_view text) {
    // Collects the bits of all the bytes, so one byte of 0x80 or more shows in the result; an
    // empty text counts as ASCII.
    unsigned char any = 0;
    for (const char c : text) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// The room kept between reports: a report of a few thousand records.
constexpr size_t kKeptEvents = 1 << 16;
constexpr size_t kKeptText = 1 << 20;

thread_local ReportEvents tKept;
thread_local bool tKeptInUse = false;

}  // namespace

ThreadReportEvents::ThreadReportEvents() : mEvents(tKeptInUse ? &mOwn : &tKept) {
    if (mEvents == &tKept) tKeptInUse = true;
    mEvents->Clear();
}

ThreadReportEvents::~ThreadReportEvents() {
    if (mEvents == &tKept) tKeptInUse = false;
}

void ReportEvents::Clear() {
    mEvents.clear();
    mOpen.clear();
    mTextSize = 0;
    // clear() keeps the capacity; swapping with an empty vector gives it back.
    if (mEvents.capacity() > kKeptEvents) std::vector<ReportEvent>().swap(mEvents);
    if (mText.capacity() > kKeptText) std::vector<char>().swap(mText);
}

ReportEvent ReportEvents::Bytes(ReportEvent::Kind kind, std::string_view text) {
    if (text.size() > std::numeric_limits<uint32_t>::max()) {
        throw std::length_error("a report string of 4 GiB or more");
    }
    ReportEvent event{kind};
    event.count = static_cast<uint32_t>(text.size());
    event.number = static_cast<int64_t>(mTextSize);
    // With 10 of 12 bytes used and 5 to add, the room becomes 2 * 15 = 30. Offsets stay right when
    // the buffer moves.
    if (mText.size() - mTextSize < text.size()) mText.resize(2 * (mTextSize + text.size()));
    if (!text.empty()) std::memcpy(mText.data() + mTextSize, text.data(), text.size());
    mTextSize += text.size();
    return event;
}

void ReportEvents::Counted(ReportEvent event) {
    if (!mOpen.empty()) ++mEvents[mOpen.back()].count;
    mEvents.push_back(event);
}

void ReportEvents::Open(ReportEvent::Kind kind) {
    // Counted before it is pushed on mOpen, so a container counts in its parent: {"a": [1, 2]}
    // gives the object 1 and the array 2.
    Counted(ReportEvent{kind});
    mOpen.push_back(mEvents.size() - 1);
}

void ReportEvents::Close() {
    mOpen.pop_back();
    mEvents.push_back(ReportEvent{ReportEvent::Kind::kEnd});
}

void ReportEvents::Key(std::string_view name) {
    ReportEvent key = Bytes(ReportEvent::Kind::kKey, name);
    key.where = name.data();
    mEvents.push_back(key);  // the member is counted with its value
}

void ReportEvents::String(std::string_view text) {
    Counted(Bytes(Ascii(text) ? ReportEvent::Kind::kAsciiText : ReportEvent::Kind::kText, text));
}

void ReportEvents::Integer(int64_t value) {
    ReportEvent event{ReportEvent::Kind::kInteger};
    event.number = value;
    Counted(event);
}

void ReportEvents::Bool(bool value) {
    Counted(ReportEvent{value ? ReportEvent::Kind::kTrue : ReportEvent::Kind::kFalse});
}

void ReportEvents::Null() { Counted(ReportEvent{ReportEvent::Kind::kNull}); }

}  // namespace tarnpython
