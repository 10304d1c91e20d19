/*
 * Checks the form of a number before converting it, then its range, and reports both failures with
 * one message.
 */
#include "tools/common/WholeNumber.h"

#include <cerrno>
#include <cstdlib>

namespace tarntools {

bool ParseWholeNumber(const std::string& text, int64_t min, int64_t max, int64_t* value,
                      std::string* error) {
    const size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const bool digits =
        text.size() > start && text.find_first_not_of("0123456789", start) == std::string::npos;
    // strtoll clamps a number that does not fit and tells so through errno, which it leaves
    // untouched on success, so errno is cleared first.
    errno = 0;
    const long long number = digits ? std::strtoll(text.c_str(), nullptr, 10) : 0;
    if (!digits || errno == ERANGE || number < min || number > max) {
        *error = "takes a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                 ", not '" + text + "'";
        return false;
    }
    *value = number;
    return true;
}

}  // namespace tarntools
