// UTF-16BE bytes to UTF-8 text for the tools' output (unpaired surrogates become U+FFFD).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarntools {

std::string Utf16BeToUtf8(const uint8_t* bytes, size_t unitCount);

// Lower-case hex of the bytes.
std::string Hex(const uint8_t* bytes, size_t size);

}  // namespace tarntools
