/*
 * Fills and empties the texts stored inside a parsed tree's objects, taking their units from
 * TreePool instead of the string's own allocator. Both fillers clear the text first, so a failed
 * call leaves it empty.
 */
#include "base/TreeText.h"

#include <cstring>

#include "base/TarnFile.h"
#include "base/TreePool.h"

namespace TARN {

namespace {

unsigned short* NewUnits(size_t units) {
    return static_cast<unsigned short*>(TreePool::Allocate(units * sizeof(unsigned short)));
}

}  // namespace

int TreeText::Load(StringUTF16BE* text, TarnFile* file, uint32_t n) {
    Clear(text);
    if (n < 2) return 0;
    // Room for every unit and a terminator, as StringUTF16BE's own blocks have.
    unsigned short* block = NewUnits(n / 2 + 1);
    if (block == nullptr) return 0;
    if (!file->ReadBuffer(block, n)) {
        TreePool::Release(block);
        return 0;
    }
    text->Adopt(block, n);  // the string is empty: Adopt releases nothing
    return 1;
}

int TreeText::Set(StringUTF16BE* text, char const* ascii) {
    Clear(text);
    if (ascii == nullptr) return 0;
    const size_t length = std::strlen(ascii);
    // An empty string counts as failure and takes no block.
    if (length == 0 || length >= UINT32_MAX / 2) return 0;
    unsigned short* block = NewUnits(length + 1);
    if (block == nullptr) return 0;
    text->AsciiToUtf16BE(ascii, block);
    text->str = block;
    text->len = static_cast<uint32_t>(length);
    return 1;
}

void TreeText::Clear(StringUTF16BE* text) {
    // Release ignores null, so clearing an empty text is harmless.
    TreePool::Release(text->str);
    text->str = nullptr;
    text->len = 0;
}

}  // namespace TARN
