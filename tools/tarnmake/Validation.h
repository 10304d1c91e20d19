// Reads a written file back through the library, with both retrievers the factory makes, and
// lists what a device would not show of it.
#pragma once

#include <string>
#include <vector>

namespace tarnmake {

// One line per problem; empty when a device shows everything. `sourceName` names the file in
// the advice (the media input, for re-encoding).
std::vector<std::string> ValidateWritten(const std::string& path, const std::string& sourceName);

}  // namespace tarnmake
