// tarnprobe's JSON text, written as it goes, is the text the reports have always had:
// nlohmann::json's dump() of the same values, escapes and replaced bytes included.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/tarnprobe/JsonText.h"

namespace tarnprobe {
namespace {

using Json = nlohmann::ordered_json;

// The reference text for the comparisons below: an indent of -1 gives one line, 2 gives a pretty
// print. The replace handler makes dump() put U+FFFD where bytes are not UTF-8; the default one
// would throw, and strings of arbitrary bytes could not be compared.
std::string Dumped(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::string Escaped(const std::string& text) {
    std::string out;
    AppendJsonString(text, &out);
    return out;
}

// Bytes at every boundary of UTF-8's ranges, the escaped ones and a plain letter.
const std::vector<uint8_t> kEdgeBytes = {
    0x00, 0x08, 0x0c, 0x1f, 0x22, 0x41, 0x5c, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0,
    0xc1, 0xc2, 0xdf, 0xe0, 0xe1, 0xec, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf3, 0xf4, 0xf5, 0xff};

// Holds two functions to one reference: the escaped text must be dump()'s, and the repaired text
// must be what parsing dump()'s text gives back. A failed ASSERT returns from this helper alone,
// so the loops that call it go on to their next string.
void ExpectStringAsNlohmann(const std::string& text) {
    const std::string expected = Dumped(Json(text), -1);
    ASSERT_EQ(Escaped(text), expected) << testing::PrintToString(text);
    ASSERT_EQ(ReplaceIllFormedUtf8(text), Json::parse(expected).get<std::string>())
        << testing::PrintToString(text);
}

TEST(JsonText, EveryStringOfOneOrTwoBytesIsWrittenAsNlohmannWritesIt) {
    for (int first = 0; first < 256; ++first) {
        ExpectStringAsNlohmann(std::string(1, static_cast<char>(first)));
        for (int second = 0; second < 256; ++second) {
            // The braces pick the constructor from a list of two characters. With parentheses the
            // first value would be taken as a repeat count.
            ExpectStringAsNlohmann({static_cast<char>(first), static_cast<char>(second)});
        }
    }
}

TEST(JsonText, StringsOfUpToFourEdgeBytesAreWrittenAsNlohmannWritesThem) {
    std::string text;
    for (const uint8_t a : kEdgeBytes) {
        for (const uint8_t b : kEdgeBytes) {
            for (const uint8_t c : kEdgeBytes) {
                text = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
                ExpectStringAsNlohmann(text);
                // With 30 edge bytes this makes 27,000 strings of three bytes and 810,000 of four.
                for (const uint8_t d : kEdgeBytes) {
                    ExpectStringAsNlohmann(text + static_cast<char>(d));
                }
            }
        }
    }
    // Well-formed sequences of every length amid text and invalid bytes.
    ExpectStringAsNlohmann("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf end");
    // Here F0 9F 98 is a sequence cut short, and E2 82 is cut short right before a well-formed C3
    // A9. ED 9F BF is U+D7FF, the last code point before the surrogates, while ED A0 80 would be a
    // surrogate and is ill-formed.
    ExpectStringAsNlohmann("\xf0\x9f\x98 \xe2\x82\xc3\xa9\xed\x9f\xbf\xed\xa0\x80\xff\"\\\n");
}

// Writes `value` through the sink, event by event.
void Write(const Json& value, ReportSink* sink) {
    if (value.is_object()) {
        sink->BeginObject();
        // ordered_json hands out members in insertion order, the order in which dump() writes
        // them.
        for (const auto& [name, member] : value.items()) {
            sink->Key(name);
            Write(member, sink);
        }
        sink->EndObject();
    } else if (value.is_array()) {
        sink->BeginArray();
        for (const Json& element : value) Write(element, sink);
        sink->EndArray();
    } else if (value.is_string()) {
        sink->String(value.get_ref<const std::string&>());
    } else if (value.is_boolean()) {
        sink->Bool(value.get<bool>());
    } else if (value.is_null()) {
        sink->Null();
    } else {
        // Whatever is left is taken as a whole number that fits int64_t, so a document with a
        // fraction would lose it here.
        sink->Integer(value.get<int64_t>());
    }
}

TEST(JsonText, NestingIsLaidOutAsNlohmannLaysItOut) {
    const std::vector<Json> documents = {
        Json::object(),
        Json::array(),
        Json(nullptr),
        Json("alone"),
        Json(-9223372036854775807LL - 1),
        Json::parse(R"({"a": {}, "b": [], "c": [[], {}, [[1]], {"d": {"e": null}}],
                        "f": [true, false, null, 0, -1, 4294967295, 9223372036854775807],
                        "g\u0001\"": "\u001f\b\f\n\r\t\\/\u007f"})"),
        Json::parse(R"([{"x": [1, 2, {"y": []}]}, [], "z"])"),
    };
    for (const Json& document : documents) {
        for (const int indent : {-1, 2}) {
            std::string out;
            JsonText text(indent, &out);
            Write(document, &text);
            EXPECT_EQ(out, Dumped(document, indent)) << document.dump() << " indent " << indent;
        }
    }
}

}  // namespace
}  // namespace tarnprobe
