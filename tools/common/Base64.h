// Base64 (RFC 4648, with padding) for bytes carried inside JSON: artworks in manifests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarntools {

std::string Base64Encode(const uint8_t* bytes, size_t size);
// False when `text` is not padded base64 (whitespace is not allowed).
bool Base64Decode(const std::string& text, std::vector<uint8_t>* bytes);

}  // namespace tarntools
