// One field of a manifest as the planners read it: typed values, each fault thrown as a
// ManifestError that names the field.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "authoring/StandardAtomWriter.h"
#include "tools/tarnmake/Manifest.h"

namespace tarnmake::manifest {

using Json = nlohmann::json;
using TARN::ByteVector;

// One field of the manifest, with its path for error messages.
class Field {
  public:
    // Keeps a reference, not a copy, so the JSON value must outlive the Field. Children made by
    // operator[] and `at` refer into the same document, and stay valid after their parent Field is
    // gone.
    Field(const Json& value, std::string path) : mValue(value), mPath(std::move(path)) {}

    const std::string& path() const { return mPath; }
    const Json& value() const { return mValue; }
    // False for anything that isn't an object. A key whose value is null counts as present, so a
    // typed read of it fails instead of taking a default.
    bool has(const char* key) const { return mValue.is_object() && mValue.contains(key); }
    bool isNull() const { return mValue.is_null(); }
    // A field the caller needs: a missing one is an error naming it.
    Field operator[](const char* key) const {
        if (!mValue.is_object()) fail("must be an object");
        // Paths grow as the planners descend, so a fault deep down reads like
        // manifest.tracks[1].language.
        const std::string path = mPath + "." + key;
        if (!mValue.contains(key)) throw ManifestError(path, "is required");
        return Field(mValue.at(key), path);
    }
    Field at(size_t index) const {
        // Call arraySize first and stay below it: the JSON library's own exception, without the
        // path, is thrown for a bad index or a value that isn't an array.
        return Field(mValue.at(index), mPath + "[" + std::to_string(index) + "]");
    }

    // Being noreturn, it lets callers use a value straight after the check that guards it, with no
    // return or else branch.
    [[noreturn]] void fail(const std::string& problem) const {
        throw ManifestError(mPath, problem);
    }

    // Refusing unknown keys turns a misspelt optional field into an error; otherwise its default
    // would be used silently.
    void expectObject(std::initializer_list<const char*> known) const {
        if (!mValue.is_object()) fail("must be an object");
        for (auto it = mValue.begin(); it != mValue.end(); ++it) {
            bool found = false;
            for (const char* name : known) found = found || it.key() == name;
            if (!found) throw ManifestError(mPath + "." + it.key(), "unknown field");
        }
    }
    // Doubles as the type check for lists, which is why loops over `at` take their bound from
    // here.
    size_t arraySize() const {
        if (!mValue.is_array()) fail("must be an array");
        return mValue.size();
    }
    // Reads an integer only if T can hold it, never truncating. As uint16_t, 65535 passes, while
    // 70000 fails in the unsigned branch and -1 in the signed one. A number written with a
    // fraction, even 5.0, is not an integer to the JSON library and is refused.
    template <typename T>
    T integer() const {
        const std::string range = "must be an integer from " +
                                  std::to_string(std::numeric_limits<T>::min()) + " to " +
                                  std::to_string(std::numeric_limits<T>::max());
        if (!mValue.is_number_integer()) fail(range);
        if (mValue.is_number_unsigned()) {
            const uint64_t v = mValue.get<uint64_t>();
            if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) fail(range);
            return static_cast<T>(v);
        }
        // Parsed non-negative numbers are stored unsigned, so this branch sees negative ones and
        // values that code stored as signed. The upper bound is compared as unsigned, and only for
        // positive values, because the maximum of uint64_t does not fit in int64_t.
        const int64_t v = mValue.get<int64_t>();
        if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
            (v > 0 &&
             static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max()))) {
            fail(range);
        }
        return static_cast<T>(v);
    }
    bool boolean() const {
        if (!mValue.is_boolean()) fail("must be true or false");
        return mValue.get<bool>();
    }
    std::string text() const {
        if (!mValue.is_string()) fail("must be a string");
        return mValue.get<std::string>();
    }
    std::string language() const {
        const std::string code = text();
        // A media header packs a letter into five bits as its distance from 0x60, so only a to z
        // (1 to 26) are allowed.
        if (code.size() != 3) fail("must be a three-letter language code");
        for (char c : code) {
            if (c < 'a' || c > 'z') fail("must be three lower-case letters");
        }
        return code;
    }
    std::string fourcc() const {
        const std::string code = text();
        // The size counts bytes, not characters: a letter outside ASCII takes two or more in
        // UTF-8.
        if (code.size() != 4) fail("must be four characters");
        if (code.find('\0') != std::string::npos) fail("must be four characters, none of them NUL");
        return code;
    }
    // Decodes two digits per byte, upper or lower case: "a7" gives 10 << 4 | 7, which is 167. An
    // empty string gives no bytes.
    ByteVector hex() const {
        const std::string digits = text();
        if (digits.size() % 2 != 0) fail("must have an even number of hex digits");
        ByteVector bytes;
        for (size_t i = 0; i < digits.size(); i += 2) {
            const int high = HexDigit(digits[i]);
            const int low = HexDigit(digits[i + 1]);
            if (high < 0 || low < 0) fail("must be hex digits");
            bytes.push_back(static_cast<uint8_t>(high << 4 | low));
        }
        return bytes;
    }

  private:
    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    const Json& mValue;
    std::string mPath;
};

// The fallback stands in only for a missing key; a value of the wrong type or range still throws.
// The fallback itself is not checked.
template <typename T>
T IntegerOr(const Field& object, const char* key, T fallback) {
    return object.has(key) ? object[key].integer<T>() : fallback;
}

// A time or duration of an atom with a version: 32 bits in version 0, 64 bits in version 1.
inline uint64_t VersionedInteger(const Field& field, uint8_t version) {
    if (version == 1) return field.integer<uint64_t>();
    // Tested apart from the general range check so that the message can point to the version.
    // Negative numbers and other types fall through to the 32-bit read, which reports them.
    if (field.value().is_number_unsigned() && field.value().get<uint64_t>() > UINT32_MAX) {
        field.fail("must fit in 32 bits unless the version is 1");
    }
    return field.integer<uint32_t>();
}

inline uint64_t VersionedIntegerOr(const Field& object, const char* key, uint8_t version,
                                   uint64_t fallback) {
    return object.has(key) ? VersionedInteger(object[key], version) : fallback;
}

inline uint8_t Version(const Field& object) {
    const uint8_t version = IntegerOr<uint8_t>(object, "version", 0);
    // The field must exist at this point, since the default of 0 cannot get here. A 2 fails with
    // this message, a 300 already in the 8-bit read.
    if (version > 1) object["version"].fail("must be 0 or 1");
    return version;
}

// A list the format counts in 16 bits.
inline void CheckListSize(const Field& list, size_t count, const char* what) {
    if (count > TARN::kMaxListEntries) {
        list.fail("holds " + std::to_string(count) + " " + what + "; the format counts at most " +
                  std::to_string(TARN::kMaxListEntries));
    }
}

// Takes the size after conversion, not the length in the manifest: hex text, for one, is twice as
// long as its bytes.
inline void CheckValueSize(const Field& value, size_t size) {
    if (size > TARN::kMaxRecordValueSize) {
        value.fail("is " + std::to_string(size) + " bytes as stored; a record holds at most " +
                   std::to_string(TARN::kMaxRecordValueSize));
    }
}

}  // namespace tarnmake::manifest
