// Text from a file made safe for the places the tools print it: valid UTF-8 for JSON and CSV,
// and escaped text that cannot drive a terminal.
#pragma once

#include <string>
#include <string_view>

namespace tarntools {

// `text` with every byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// `text` for a terminal: a backslash becomes \\, the C0 and C1 control characters and DEL
// become \n, \r, \t or \xHH (a C1 character as the \xHH of its two bytes), and every byte that
// is not part of a well-formed UTF-8 sequence becomes \xHH. Other characters stay as they are.
std::string EscapeForTerminal(std::string_view text);

}  // namespace tarntools
