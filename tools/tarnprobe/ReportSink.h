// The events a report is written as: JSON's values, in the order of docs/json.md. A sink turns
// them into JSON text (JsonText.h) or into another host's values (the Python module's dicts),
// so every rendering of the JSON report has the one layout of JsonReport.cpp.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnprobe {

class ReportSink {
  public:
    virtual ~ReportSink() = default;
    virtual void BeginObject() = 0;
    virtual void EndObject() = 0;
    virtual void BeginArray() = 0;
    virtual void EndArray() = 0;
    // The name of the object member whose value comes next.
    virtual void Key(std::string_view name) = 0;
    // Any bytes: a sink makes them valid UTF-8 by ValidUtf8Sequence's rule.
    virtual void String(std::string_view text) = 0;
    virtual void Integer(int64_t value) = 0;
    virtual void Bool(bool value) = 0;
    virtual void Null() = 0;
};

}  // namespace tarnprobe
