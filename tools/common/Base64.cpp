/*
 * Converts bytes to padded base64 text and back, treating three bytes as one 24-bit group of four
 * 6-bit digits. Sextet is the inverse of kAlphabet, so the two must agree.
 */
#include "tools/common/Base64.h"

namespace tarntools {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    // Covers '=' too, so padding outside its proper place makes decoding fail.
    return -1;
}

}  // namespace

std::string Base64Encode(const uint8_t* bytes, size_t size) {
    std::string text;
    // Rounds up to whole groups: 4 bytes need 8 characters.
    text.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        const uint32_t group = uint32_t{bytes[i]} << 16 |
                               (i + 1 < size ? uint32_t{bytes[i + 1]} << 8 : 0) |
                               (i + 2 < size ? bytes[i + 2] : 0);
        text.push_back(kAlphabet[group >> 18]);
        text.push_back(kAlphabet[(group >> 12) & 63]);
        // The single byte 0x4D gives digits 19 and 16, then two pads: "TQ==".
        text.push_back(i + 1 < size ? kAlphabet[(group >> 6) & 63] : '=');
        text.push_back(i + 2 < size ? kAlphabet[group & 63] : '=');
    }
    return text;
}

bool Base64Decode(const std::string& text, std::vector<uint8_t>* bytes) {
    if (text.size() % 4 != 0) return false;
    bytes->clear();
    bytes->reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding counts only in the last group; "TQ==" has 2, so one byte comes out. In "AB=C"
        // the count is 1, which excuses only the fourth character, and the '=' in third place is
        // rejected.
        const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) {
            const int value = k >= 4 - static_cast<size_t>(padding) ? 0 : Sextet(text[i + k]);
            // On this path the output keeps the groups decoded so far.
            if (value < 0) return false;
            group = group << 6 | static_cast<uint32_t>(value);
        }
        bytes->push_back(static_cast<uint8_t>(group >> 16));
        if (padding < 2) bytes->push_back(static_cast<uint8_t>(group >> 8));
        if (padding < 1) bytes->push_back(static_cast<uint8_t>(group));
    }
    return true;
}

}  // namespace tarntools
