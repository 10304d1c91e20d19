// The device language a probe runs with when none is asked for: the shell's, else English.
#pragma once

#include <string>

namespace tarnprobe {

// The language a person's shell asks for: LC_ALL, LC_MESSAGES, then LANG ("en_US.UTF-8" ->
// "en"). Empty when the first of them that is set names none (C, POSIX) or none is set;
// `source` then says which it was.
std::string ShellLanguage(std::string* source);

// ShellLanguage, or "en" when the locale names none (`source` then says why).
std::string DefaultDeviceLanguage(std::string* source);

}  // namespace tarnprobe
