// The JSON text of a manifest, read into values without letting its shape exhaust the stack or
// the memory.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tarnmake {

// Parses the JSON of a manifest. False with a message ("not valid JSON: ...", or one that names
// the field: a number too large to read, nesting deeper than a manifest has, more values than
// its size calls for), so that no manifest can exhaust the stack or hold much more memory than a
// small multiple of its bytes.
bool LoadManifestJson(const std::vector<uint8_t>& bytes, nlohmann::json* manifest,
                      std::string* error);

// The parser's message without its "[json.exception.parse_error.101] parse error" prefix.
std::string JsonProblem(const nlohmann::json::exception& error);

}  // namespace tarnmake
