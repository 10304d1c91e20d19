// The decoded icon as a PNG: the one encoder of tarnprobe's --icon and of the Python module's
// icon_png, so that both give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnprobe {

// An RGB 5-6-5 picture (`size` bytes of `height` rows, in the host's byte order, as the
// library's frame holds it) as an 8-bit RGB PNG, each channel widened by bit replication
// (5 bits 0x1F become 0xFF). False when the picture is empty or its rows are too short.
bool EncodeIconPng(uint32_t width, uint32_t height, const uint8_t* pixels, size_t size,
                   std::vector<uint8_t>* png);

}  // namespace tarnprobe
