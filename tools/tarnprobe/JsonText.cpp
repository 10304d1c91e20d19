/*
 * Produces JSON text piece by piece into a caller's string, without building a tree first. Every
 * key and value passes through BeforeValue, which alone decides on commas, line breaks and
 * indentation from a stack with one entry per open bracket. Strings are checked as UTF-8 while
 * they are copied, and ReplaceIllFormedUtf8 uses the same check. Calls must be balanced, with each
 * key followed by exactly one value; nothing here verifies that.
 */
#include "tools/tarnprobe/JsonText.h"

#include <charconv>

namespace tarnprobe {

// `at` must be below text.size(). `*skip` is set only when the result is 0. For E2 82 41 the lead
// wants two more bytes, 82 fits and 41 does not, so the result is 0 with a skip of 2, and the 41
// is read afresh as a letter.
size_t ValidUtf8Sequence(std::string_view text, size_t at, size_t* skip) {
    const auto lead = static_cast<uint8_t>(text[at]);
    if (lead < 0x80) return 1;
    // The range the second byte must lie in, and how many bytes follow the lead.
    uint8_t low = 0x80, high = 0xBF;
    // The leads C0, C1 and F5 to FF, and a stray continuation byte, fall to the last branch and
    // are skipped one at a time.
    size_t trail = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        if (lead == 0xE0) low = 0xA0;   // no overlong form
        if (lead == 0xED) high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        *skip = 1;
        return 0;
    }
    size_t length = 1;
    for (; length <= trail && at + length < text.size(); ++length) {
        const auto byte = static_cast<uint8_t>(text[at + length]);
        if (byte < low || byte > high) break;
        // Only the second byte has a narrowed range; later ones may be anything from 80 to BF.
        low = 0x80;
        high = 0xBF;
    }
    if (length == trail + 1) return length;
    *skip = length;
    return 0;
}

std::string ReplaceIllFormedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t skip = 0;
        const size_t length = ValidUtf8Sequence(text, at, &skip);
        if (length == 0) {
            out.append("\xEF\xBF\xBD");
            at += skip;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

// Copies runs of bytes that need no change in one go. Valid multi-byte sequences stay within the
// run, and DEL (0x7F) passes unescaped.
void AppendJsonString(std::string_view text, std::string* out) {
    static const char kHex[] = "0123456789abcdef";
    out->push_back('"');
    size_t plain = 0;  // the start of the bytes not yet appended that need no escape
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<uint8_t>(text[at]);
        if (byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\') {
            ++at;
            continue;
        }
        if (byte >= 0x80) {
            size_t skip = 0;
            const size_t length = ValidUtf8Sequence(text, at, &skip);
            if (length != 0) {
                at += length;
                continue;
            }
            out->append(text, plain, at - plain);
            out->append("\xEF\xBF\xBD");
            at += skip;
            plain = at;
            continue;
        }
        out->append(text, plain, at - plain);
        switch (byte) {
            case '"':
                out->append("\\\"");
                break;
            case '\\':
                out->append("\\\\");
                break;
            case '\b':
                out->append("\\b");
                break;
            case '\t':
                out->append("\\t");
                break;
            case '\n':
                out->append("\\n");
                break;
            case '\f':
                out->append("\\f");
                break;
            case '\r':
                out->append("\\r");
                break;
            default: {
                const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
                out->append(escape, sizeof escape);
            }
        }
        plain = ++at;
    }
    out->append(text, plain, text.size() - plain);
    out->push_back('"');
}

// A value right after its key takes no separator, since Key has already placed the comma and
// indentation for the whole member.
void JsonText::BeforeValue() {
    if (mAfterKey) {
        mAfterKey = false;
        return;
    }
    if (mEmpty.empty()) return;  // the outermost value
    if (mEmpty.back() != 0) {
        mEmpty.back() = 0;
    } else {
        mOut->push_back(',');
    }
    if (mIndent >= 0) {
        mOut->push_back('\n');
        mOut->append(mEmpty.size() * static_cast<size_t>(mIndent), ' ');
    }
}

void JsonText::Open(char bracket) {
    BeforeValue();
    mOut->push_back(bracket);
    mEmpty.push_back(1);
}

void JsonText::Close(char bracket) {
    // Read before the pop, which also makes the closing bracket line up with the parent's level.
    // An empty container closes on the same line, as [] or {}.
    const bool empty = mEmpty.back() != 0;
    mEmpty.pop_back();
    if (!empty && mIndent >= 0) {
        mOut->push_back('\n');
        mOut->append(mEmpty.size() * static_cast<size_t>(mIndent), ' ');
    }
    mOut->push_back(bracket);
}

void JsonText::Key(std::string_view name) {
    BeforeValue();
    AppendJsonString(name, mOut);
    mOut->append(mIndent >= 0 ? ": " : ":");
    mAfterKey = true;
}

void JsonText::String(std::string_view text) {
    BeforeValue();
    AppendJsonString(text, mOut);
}

void JsonText::Integer(int64_t value) {
    BeforeValue();
    // The longest int64_t, the minimum, takes 20 characters with its sign, so to_chars cannot run
    // out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    mOut->append(digits, end);
}

void JsonText::Bool(bool value) {
    BeforeValue();
    mOut->append(value ? "true" : "false");
}

void JsonText::Null() {
    BeforeValue();
    mOut->append("null");
}

}  // namespace tarnprobe
