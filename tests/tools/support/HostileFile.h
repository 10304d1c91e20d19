// A Tarn file that no output of tarnprobe may pass on raw: its title holds ESC, BEL, a newline
// and a C1 control, its track handler is not text, and its name holds a newline and bytes that
// are not UTF-8.
#pragma once

#include <string>

#include "tests/support/TestSupport.h"

namespace TARN::test {

// Writes the file into `dir` and gives its path.
std::string WriteHostileFile(const ScratchDir& dir);

}  // namespace TARN::test
