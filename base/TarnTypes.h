// The value types of the parsed tree and of the query results: an owned byte buffer, an owned
// UTF-16BE string, a three-letter language code, and the owning pointer lists.
#pragma once

#include <cstdint>

#include "base/TarnExport.h"
#include "base/platform/Vector.h"

namespace TARN {

class TarnFile;

class ByteStream {
  public:
    ByteStream() : data(nullptr), size(0) {}
    ~ByteStream() { Clear(); }
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    TARN_EXPORT void Clear();
    // Reads `size` bytes at the file's current position.
    TARN_EXPORT int Load(TarnFile* file, uint32_t size);
    // Positions the file at `position` of the data source, then reads `size` bytes.
    TARN_EXPORT int Load(TarnFile* file, int64_t position, uint32_t size);
    TARN_EXPORT int Load(unsigned char* source, uint32_t size);

    unsigned char* Ref() const { return data; }
    uint32_t Size() const { return size; }

  private:
    unsigned char* data;
    uint32_t size;
};

// 16-bit units kept in the file's big-endian byte order; `len` counts units, not bytes, and
// the block holds one more unit as a terminator.
class StringUTF16BE {
  public:
    StringUTF16BE() : str(nullptr), len(0) {}
    TARN_EXPORT StringUTF16BE(void* bytes, uint32_t byteCount);
    TARN_EXPORT explicit StringUTF16BE(char const* text);
    ~StringUTF16BE() { Clear(); }
    StringUTF16BE(const StringUTF16BE&) = delete;
    StringUTF16BE& operator=(const StringUTF16BE&) = delete;

    TARN_EXPORT void Clear();
    TARN_EXPORT int Set(void* bytes, uint32_t byteCount);
    // The same with the `byteCount` bytes at the file's current position, read straight into
    // the string's block; 0 when fewer than two bytes are asked for, or on a failed read.
    TARN_EXPORT int Load(TarnFile* file, uint32_t byteCount);
    TARN_EXPORT int Set(StringUTF16BE* other);
    TARN_EXPORT int Set(char const* text);
    // Widens `source` into `destination`, which holds (strlen + 1) units.
    TARN_EXPORT void AsciiToUtf16BE(char const* source, unsigned short* destination);

    unsigned short* Ref() const { return str; }
    uint32_t Len() const { return len; }

  private:
    // A tree's own texts take their units from the tree's pool (base/TreeText.h).
    friend class TreeText;

    // A block for the text of `byteCount` bytes, which the caller fills; null when out of
    // memory.
    static unsigned short* NewBlock(uint32_t byteCount);
    // Takes `block`, whose first `byteCount` bytes are the text, as the string's.
    void Adopt(unsigned short* block, uint32_t byteCount);

    unsigned short* str;
    uint32_t len;
};

class LanguageISO6392T {
  public:
    LanguageISO6392T() : code{0, 0, 0, 0} {}
    LanguageISO6392T(const LanguageISO6392T&) = default;
    LanguageISO6392T& operator=(const LanguageISO6392T&) = default;

    // Decodes the packed 15-bit form of the media header (bit 15 ignored).
    TARN_EXPORT void Set(unsigned short packed);
    // Copies exactly three bytes and terminates them.
    TARN_EXPORT void Set(char const* letters);

    const char* Code() const { return code; }

    TARN_EXPORT bool operator==(const LanguageISO6392T& other) const;
    TARN_EXPORT bool operator<(const LanguageISO6392T& other) const;
    TARN_EXPORT bool operator>(const LanguageISO6392T& other) const;

    char code[4];
};

// Exported whole: a host's KelList<T> derives from it, so its vtable and type information are
// part of the interface too. The value types above export their public operations only.
class TARN_EXPORT KelVectorList {
  public:
    KelVectorList();
    virtual ~KelVectorList();
    KelVectorList(const KelVectorList&) = delete;
    KelVectorList& operator=(const KelVectorList&) = delete;

    void Add(void* element);
    void* Get(unsigned int index) const { return (*vector)[index]; }
    unsigned int Count() const;
    void RemoveAll();

  protected:
    TARN::Vector<void*>* vector;
};

// Owns its elements: Clear() and the destructor delete every one of them.
template <typename T>
class KelList : public KelVectorList {
  public:
    KelList() = default;
    ~KelList() override { Clear(); }

    T* Get(unsigned int index) const { return static_cast<T*>(KelVectorList::Get(index)); }
    T* Last() const { return Get(Count() - 1); }

    // Appends a new default-constructed element; false (nothing appended) when out of memory.
    bool AddNew();

    void Clear() {
        const unsigned int count = Count();
        for (unsigned int i = 0; i < count; ++i) delete Get(i);
        RemoveAll();
    }
};

}  // namespace TARN

#include <new>

namespace TARN {

template <typename T>
bool KelList<T>::AddNew() {
    T* element = new (std::nothrow) T();
    if (element == nullptr) return false;
    const unsigned int before = Count();
    Add(element);
    if (Count() == before) {
        delete element;
        return false;
    }
    return true;
}

}  // namespace TARN
