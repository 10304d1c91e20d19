// Command-line numbers checked as people read them: "--jobs takes a whole number from 1 to
// 1024", not a floating-point range.
#pragma once

#include <cstdint>
#include <string>

namespace tarntools {

// Parses all of `text` as a decimal whole number in [min, max]. False with a message such as
// "takes a whole number from 0 to 9223372036854775807, not '-3'" otherwise.
bool ParseWholeNumber(const std::string& text, int64_t min, int64_t max, int64_t* value,
                      std::string* error);

}  // namespace tarntools
