// A report's events kept as plain data, so that walking the report model, formatting its
// fields and checking its texts all happen without the GIL; ProbeResult.cpp then makes the
// Python values of them in one pass. Each object and array knows its number of values before
// they come, so that a list is made at its size.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/tarnprobe/ReportSink.h"

namespace tarnpython {

struct ReportEvent {
    enum class Kind : uint8_t {
        kObject,  // `count` members follow, each a kKey and its value, then kEnd
        kArray,   // `count` values follow, then kEnd
        kEnd,
        kKey,
        kAsciiText,  // a string of bytes below 0x80 only
        kText,       // any other string: bytes that may not be well-formed UTF-8
        kInteger,
        kTrue,
        kFalse,
        kNull,
    };
    Kind kind;
    uint32_t count = 0;  // values of an object or array; bytes of a key or string
    int64_t number = 0;  // an integer, or where a key's or string's bytes start in the text
    // A key's name where the report's writer had it: most are the layout's literals, whose
    // address says which name it most likely is without reading its text.
    const char* where = nullptr;
};

class ReportEvents final : public tarnprobe::ReportSink {
  public:
    void BeginObject() override { Open(ReportEvent::Kind::kObject); }
    void EndObject() override { Close(); }
    void BeginArray() override { Open(ReportEvent::Kind::kArray); }
    void EndArray() override { Close(); }
    void Key(std::string_view name) override;
    void String(std::string_view text) override;
    void Integer(int64_t value) override;
    void Bool(bool value) override;
    void Null() override;

    // Forgets the events, keeping the room they took (up to a bound) for the next report.
    void Clear();

    const std::vector<ReportEvent>& events() const { return mEvents; }
    // The bytes of the key or string `event`.
    std::string_view TextOf(const ReportEvent& event) const {
        return std::string_view(mText.data() + event.number, event.count);
    }

  private:
    // Counts a value in the innermost open array, or in the object whose member it is.
    void Counted(ReportEvent event);
    void Open(ReportEvent::Kind kind);
    void Close();
    ReportEvent Bytes(ReportEvent::Kind kind, std::string_view text);

    std::vector<ReportEvent> mEvents;
    std::vector<size_t> mOpen;  // the events of the open objects and arrays
    std::vector<char> mText;    // sized to its room; the first mTextSize bytes are the texts
    size_t mTextSize = 0;
};

// The events of one probe on this thread: the thread's own, whose room is made once, or (for a
// probe that starts while the thread makes the values of another, as a finalizer may) new ones.
class ThreadReportEvents {
  public:
    ThreadReportEvents();
    ~ThreadReportEvents();
    ThreadReportEvents(const ThreadReportEvents&) = delete;
    ThreadReportEvents& operator=(const ThreadReportEvents&) = delete;

    ReportEvents& events() { return *mEvents; }

  private:
    ReportEvents mOwn;
    ReportEvents* mEvents;
};

}  // namespace tarnpython
