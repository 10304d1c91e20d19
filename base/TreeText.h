// The texts a parsed tree keeps inside its own objects (a record's text): their units come from
// the tree's pool (base/TreePool.h) instead of the system heap. Such a text is released only
// through Clear below; a host never releases it, and every other string (a host's, a query's
// result) keeps its units as StringUTF16BE makes them.
#pragma once

#include <cstdint>

#include "base/TarnTypes.h"

namespace TARN {

class TreeText {
  public:
    // StringUTF16BE::Load into `text`: the same units, length and result.
    static int Load(StringUTF16BE* text, TarnFile* file, uint32_t byteCount);
    // StringUTF16BE::Set(char const*) into `text`: the same units, length and result.
    static int Set(StringUTF16BE* text, char const* ascii);
    // Gives the units of `text` back and leaves it empty.
    static void Clear(StringUTF16BE* text);
};

}  // namespace TARN
