#include "base/TarnTypes.h"

#include <cstring>
#include <new>

#include "base/TarnFile.h"
#include "base/TreePool.h"

namespace TARN {

// ByteStream

void ByteStream::Clear() {
    delete[] data;
    data = nullptr;
    size = 0;
}

int ByteStream::Load(TarnFile* file, uint32_t count) {
    Clear();
    data = new (std::nothrow) unsigned char[count == 0 ? 1 : count];
    if (data == nullptr) return 0;
    if (!file->ReadBuffer(data, count)) {
        Clear();
        return 0;
    }
    size = count;
    return 1;
}

int ByteStream::Load(TarnFile* file, int64_t position, uint32_t count) {
    if (!file->SeekFromTop(position)) return 0;
    return Load(file, count);
}

int ByteStream::Load(unsigned char* source, uint32_t count) {
    // The source may be this stream's own block: copy before releasing it.
    unsigned char* block = new (std::nothrow) unsigned char[count == 0 ? 1 : count];
    if (block != nullptr && count != 0) std::memcpy(block, source, count);
    Clear();
    if (block == nullptr) return 0;
    data = block;
    size = count;
    return 1;
}

// StringUTF16BE

StringUTF16BE::StringUTF16BE(void* bytes, uint32_t byteCount) : str(nullptr), len(0) {
    Set(bytes, byteCount);
}

StringUTF16BE::StringUTF16BE(char const* text) : str(nullptr), len(0) { Set(text); }

void StringUTF16BE::Clear() {
    delete[] str;
    str = nullptr;
    len = 0;
}

unsigned short* StringUTF16BE::NewBlock(uint32_t byteCount) {
    // Room for every unit and a terminator, whether or not the text brings its own.
    return new (std::nothrow) unsigned short[byteCount / 2 + 1];
}

void StringUTF16BE::Adopt(unsigned short* block, uint32_t n) {
    // A text that ends with a zero unit keeps it as the terminator; any other gets one. An
    // odd count whose last two bytes are zero has one byte more than the units hold.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(block);
    uint32_t units = n / 2;
    const bool endsWithZeroUnit = bytes[n - 2] == 0 && bytes[n - 1] == 0;
    if (!endsWithZeroUnit) ++units;
    for (uint32_t i = n; i < units * 2; ++i) bytes[i] = 0;
    Clear();
    str = block;
    len = units - 1;
}

int StringUTF16BE::Set(void* bytes, uint32_t n) {
    if (n < 2) {
        Clear();
        return 0;
    }
    // The bytes may lie in this string's own block: build the new one before releasing it.
    unsigned short* block = NewBlock(n);
    if (block == nullptr) {
        Clear();
        return 0;
    }
    std::memcpy(block, bytes, n);
    Adopt(block, n);
    return 1;
}

int StringUTF16BE::Load(TarnFile* file, uint32_t n) {
    Clear();
    if (n < 2) return 0;
    unsigned short* block = NewBlock(n);
    if (block == nullptr) return 0;
    if (!file->ReadBuffer(block, n)) {
        delete[] block;
        return 0;
    }
    Adopt(block, n);
    return 1;
}

int StringUTF16BE::Set(StringUTF16BE* other) { return Set(other->Ref(), other->Len() * 2); }

int StringUTF16BE::Set(char const* text) {
    Clear();
    if (text == nullptr) return 0;
    const size_t length = std::strlen(text);
    if (length == 0 || length >= UINT32_MAX / 2) return 0;
    str = new (std::nothrow) unsigned short[length + 1];
    if (str == nullptr) return 0;
    AsciiToUtf16BE(text, str);
    len = static_cast<uint32_t>(length);
    return 1;
}

void StringUTF16BE::AsciiToUtf16BE(char const* source, unsigned short* destination) {
    unsigned char* out = reinterpret_cast<unsigned char*>(destination);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(source);
    do {
        *out++ = 0x00;
        *out++ = *in;
    } while (*in++ != 0);
}

// LanguageISO6392T

void LanguageISO6392T::Set(unsigned short packed) {
    code[0] = static_cast<char>(((packed >> 10) & 0x1F) + 0x60);
    code[1] = static_cast<char>(((packed >> 5) & 0x1F) + 0x60);
    code[2] = static_cast<char>((packed & 0x1F) + 0x60);
    code[3] = 0;
}

void LanguageISO6392T::Set(char const* letters) {
    // Three bytes, but never past the terminator of a shorter text.
    std::strncpy(code, letters, 3);
    code[3] = 0;
}

bool LanguageISO6392T::operator==(const LanguageISO6392T& other) const {
    return std::memcmp(code, other.code, 4) == 0;
}

bool LanguageISO6392T::operator<(const LanguageISO6392T& other) const {
    return std::memcmp(code, other.code, 4) < 0;
}

bool LanguageISO6392T::operator>(const LanguageISO6392T& other) const {
    return std::memcmp(code, other.code, 4) > 0;
}

// KelVectorList

KelVectorList::KelVectorList() : vector(TreePool::New<TARN::Vector<void*>>()) {}

KelVectorList::~KelVectorList() { TreePool::Delete(vector); }

void KelVectorList::Add(void* element) {
    if (vector != nullptr) vector->add(element);
}

unsigned int KelVectorList::Count() const {
    return vector != nullptr ? static_cast<unsigned int>(vector->size()) : 0;
}

void KelVectorList::RemoveAll() {
    if (vector != nullptr) vector->clear();
}

}  // namespace TARN
