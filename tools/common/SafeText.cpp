/*
 * Walks bytes of unknown origin one character at a time and copies out what is well-formed UTF-8.
 * ValidUtf8 and EscapeForTerminal both ask SequenceLength how many bytes form the character at the
 * current position, and differ in what they write for the rest. A length of 0 moves the walk on by
 * a single byte, so a valid character right after a stray byte is still found.
 */
#include "tools/common/SafeText.h"

#include <cstdint>

namespace tarntools {

namespace {

// The length of the well-formed UTF-8 sequence at `at` (1 to 4), or 0 when there is none:
// overlong forms, surrogates and code points past U+10FFFF are not well formed.
size_t SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length = 0;
    // Bounds for the second byte alone; later bytes take the full range 80 to BF. With lead E0 the
    // low bound A0 refuses E0 80 80, an overlong form, and with ED the high bound 9F keeps out the
    // surrogates.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Tested before the continuation bytes are read, so a sequence cut off at the end of the text
    // is refused without reading past it.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

void AppendHexByte(std::string* out, uint8_t byte) {
    static const char kDigits[] = "0123456789abcdef";
    out->append("\\x");
    out->push_back(kDigits[byte >> 4]);
    out->push_back(kDigits[byte & 0xF]);
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = SequenceLength(text, at);
        if (length == 0) {
            // One replacement for each refused byte: E2 82 at the end of the text gives two.
            out.append("\xEF\xBF\xBD");
            ++at;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

std::string EscapeForTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = SequenceLength(text, at);
        const auto lead = static_cast<uint8_t>(text[at]);
        if (length == 0) {
            AppendHexByte(&out, lead);
            ++at;
            continue;
        }
        if (length == 1) {
            // Doubled so that a backslash followed by an n in the text cannot be mistaken for an
            // escaped newline.
            if (lead == '\\') {
                out.append("\\\\");
            } else if (lead == '\n') {
                out.append("\\n");
            } else if (lead == '\r') {
                out.append("\\r");
            } else if (lead == '\t') {
                out.append("\\t");
            } else if (lead < 0x20 || lead == 0x7F) {
                AppendHexByte(&out, lead);
            } else {
                out.push_back(static_cast<char>(lead));
            }
        } else if (length == 2 && lead == 0xC2 && static_cast<uint8_t>(text[at + 1]) < 0xA0) {
            AppendHexByte(&out, lead);  // U+0080 to U+009F: the C1 controls
            AppendHexByte(&out, static_cast<uint8_t>(text[at + 1]));
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

}  // namespace tarntools
