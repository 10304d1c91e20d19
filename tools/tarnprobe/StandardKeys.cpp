/*
 * Converts between key names and key numbers, using one list copied from the library's table on
 * first use. ResolveKey tries the names first and numbers second, and fills either the key or the
 * error.
 */
#include "tools/tarnprobe/StandardKeys.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "retriever/MetadataKeys.h"

namespace tarnprobe {

const std::vector<KeyName>& StandardKeys() {
    static const std::vector<KeyName> kKeys = [] {
        std::vector<KeyName> keys;
        for (const TARN::NamedMetadataKey& key : TARN::kAnsweredKeys) {
            keys.push_back({key.key, key.name});
        }
        return keys;
    }();
    return kKeys;
}

bool ResolveKey(const std::string& text, KeyName* key, std::string* error) {
    for (const KeyName& known : StandardKeys()) {
        if (text == known.name) {
            *key = known;
            return true;
        }
    }
    // Checked before converting, since strtoll would also take leading spaces, a sign or trailing
    // text.
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    errno = 0;
    const long long number = digits ? std::strtoll(text.c_str(), nullptr, 10) : -1;
    // ERANGE catches what overflows long long, INT_MAX what overflows the code: 2147483648 is
    // refused.
    if (!digits || errno == ERANGE || number > INT_MAX) {
        std::string names;
        for (const KeyName& known : StandardKeys())
            names += (names.empty() ? "" : ", ") + known.name;
        *error = "'" + text + "' is neither a key name (" + names +
                 ") nor a key number from 0 to " + std::to_string(INT_MAX);
        return false;
    }
    key->code = static_cast<int>(number);
    key->name = text;
    // A number from the table takes its name there; others keep the digits as typed.
    for (const KeyName& known : StandardKeys()) {
        if (known.code == key->code) key->name = known.name;
    }
    return true;
}

}  // namespace tarnprobe
