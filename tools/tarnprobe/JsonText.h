// JSON text written as it goes, laid out as nlohmann::json's dump() lays it out (the reports'
// format since their first version): an indent of 2 or none, members as "name": value, empty
// arrays and objects as [] and {}, strings in UTF-8 with only the quote, the backslash and the
// C0 controls escaped, and every ill-formed UTF-8 subsequence replaced by one U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/tarnprobe/ReportSink.h"

namespace tarnprobe {

// The length (1 to 4) of the well-formed UTF-8 sequence at `at`, or 0 when there is none there;
// then `*skip` is the length of its longest well-formed prefix, at least 1: the bytes that one
// U+FFFD replaces (the Unicode standard's "maximal subpart").
size_t ValidUtf8Sequence(std::string_view text, size_t at, size_t* skip);

// `text` with each maximal ill-formed subpart replaced by U+FFFD, as the JSON strings have it.
std::string ReplaceIllFormedUtf8(std::string_view text);

// Appends `text` as a JSON string, quotes included.
void AppendJsonString(std::string_view text, std::string* out);

class JsonText final : public ReportSink {
  public:
    // `indent`: spaces a level, or -1 for everything on one line.
    JsonText(int indent, std::string* out) : mIndent(indent), mOut(out) {}

    void BeginObject() override { Open('{'); }
    void EndObject() override { Close('}'); }
    void BeginArray() override { Open('['); }
    void EndArray() override { Close(']'); }
    void Key(std::string_view name) override;
    void String(std::string_view text) override;
    void Integer(int64_t value) override;
    void Bool(bool value) override;
    void Null() override;

  private:
    void BeforeValue();
    void Open(char bracket);
    void Close(char bracket);

    const int mIndent;
    std::string* mOut;
    std::string mEmpty;  // for each open array or object: 1 while it has no element yet
    bool mAfterKey = false;
};

}  // namespace tarnprobe
