/*
 * Decodes big-endian 16-bit units into code points, joining surrogate pairs, and appends each
 * result as UTF-8; a separate helper prints bytes as hex.
 */
#include "tools/common/Utf16.h"

namespace tarntools {

namespace {

void AppendUtf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

// `unitCount` counts 16-bit units, so twice as many bytes are read from `bytes`.
std::string Utf16BeToUtf8(const uint8_t* bytes, size_t unitCount) {
    std::string out;
    out.reserve(unitCount);
    for (size_t i = 0; i < unitCount; ++i) {
        uint32_t unit = (static_cast<uint32_t>(bytes[2 * i]) << 8) | bytes[2 * i + 1];
        // A high surrogate is joined with its successor only when that is a low one: D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. Otherwise the next unit is left for the
        // following round, so a character after a lone surrogate is kept.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < unitCount) {
            const uint32_t low = (static_cast<uint32_t>(bytes[2 * i + 2]) << 8) | bytes[2 * i + 3];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(&out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // What is still a surrogate here has no partner; encoding it as it is would give invalid
        // UTF-8.
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
        AppendUtf8(&out, unit);
    }
    return out;
}

std::string Hex(const uint8_t* bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0xF]);
    }
    return out;
}

}  // namespace tarntools
