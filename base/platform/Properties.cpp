#include "base/platform/Properties.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/HostHooks.h"

namespace {

constexpr size_t kPropertyKeyMax = 256;

// What TARN::setProperty takes, in both builds: a key shorter than kPropertyKeyMax and a value
// (null for none) shorter than PROPERTY_VALUE_MAX.
bool Settable(const char* key, const char* value) {
    return key != nullptr && std::strlen(key) < kPropertyKeyMax &&
           (value == nullptr || std::strlen(value) < PROPERTY_VALUE_MAX);
}

// Cuts text to 91 bytes plus the terminator and returns the cut length. property_set refuses
// longer values, so only a caller's default can be cut.
int CopyValue(char* out, const char* text) {
    size_t length = std::strlen(text);
    if (length >= PROPERTY_VALUE_MAX) length = PROPERTY_VALUE_MAX - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return static_cast<int>(length);
}

}  // namespace

#if !TARN_ON_DEVICE

namespace {

std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}

// Looked up by the caller's own text, without making a string of it.
using PropertyTable = std::map<std::string, std::string, std::less<>>;

PropertyTable& Table() {
    static PropertyTable table;
    return table;
}

}  // namespace

extern "C" int property_get(const char* key, char* value, const char* default_value) {
    if (value == nullptr) return 0;
    if (key != nullptr) {
        std::lock_guard<std::mutex> hold(TableLock());
        auto it = Table().find(std::string_view(key));
        if (it != Table().end()) return CopyValue(value, it->second.c_str());
    }
    return CopyValue(value, default_value != nullptr ? default_value : "");
}

extern "C" int property_set(const char* key, const char* value) {
    if (!Settable(key, value)) return -1;
    std::lock_guard<std::mutex> hold(TableLock());
    if (value == nullptr || value[0] == '\0') {
        Table().erase(key);
    } else {
        Table()[key] = value;
    }
    return 0;
}

#endif  // !TARN_ON_DEVICE

namespace TARN {

// On a device this sets the system property itself, for every process, as far as the caller's
// SELinux domain allows; libcutils reports a refusal as a negative number.
int setProperty(const char* key, const char* value) {
    if (!Settable(key, value)) return -1;
    return property_set(key, value != nullptr ? value : "") == 0 ? 0 : -1;
}

int getProperty(const char* key, char* value, const char* defaultValue) {
    if (value == nullptr) return 0;
    if (key == nullptr) return CopyValue(value, defaultValue != nullptr ? defaultValue : "");
    return property_get(key, value, defaultValue);
}

}  // namespace TARN
