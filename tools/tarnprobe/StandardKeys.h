// The standard metadata keys by the names reports give them.
#pragma once

#include <string>
#include <vector>

namespace tarnprobe {

struct KeyName {
    int code;          // the framework's key number
    std::string name;  // "title", ...; a number the table does not name is its digits
};

// The keys every report holds, in report order.
const std::vector<KeyName>& StandardKeys();

// A --key argument: one of the names or a key number from 0 to 2^31 - 1. False with a message
// for anything else.
bool ResolveKey(const std::string& text, KeyName* key, std::string* error);

}  // namespace tarnprobe
