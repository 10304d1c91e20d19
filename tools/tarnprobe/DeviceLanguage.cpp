/*
 * Takes a language code from the shell's locale variables, the first one that is set deciding, and
 * falls back to English.
 */
#include "tools/tarnprobe/DeviceLanguage.h"

#include <cstdlib>

namespace tarnprobe {

std::string ShellLanguage(std::string* source) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0') continue;
        std::string locale = value;
        if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) {
            *source = std::string(name) + "=" + locale;
            return "";
        }
        // "pt_BR.UTF-8" gives "pt", and a plain "de" stays whole; `source` is left untouched on
        // this path.
        return locale.substr(0, locale.find_first_of("_.@"));
    }
    *source = "no LC_ALL, LC_MESSAGES or LANG";
    return "";
}

std::string DefaultDeviceLanguage(std::string* source) {
    const std::string language = ShellLanguage(source);
    return language.empty() ? "en" : language;
}

}  // namespace tarnprobe
