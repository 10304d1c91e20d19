// Host stand-in for the 2D library's byte streams: just what the icon decoder reads from.
//
// Defined inline: the library exports only its public interface, so code outside it that
// reads or derives from these streams (the tests, a host) emits their vtables itself.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

class SkStream {
  public:
    virtual ~SkStream() {}
    // Copies up to `size` bytes into `buffer` (or skips them when `buffer` is null) and returns
    // how many there were.
    virtual size_t read(void* buffer, size_t size) = 0;
    virtual bool isAtEnd() const = 0;
    // Total length, for streams that know it.
    virtual bool hasLength() const { return false; }
    virtual size_t getLength() const { return 0; }
};

class SkStreamRewindable : public SkStream {
  public:
    // Goes back to the first byte; false when the stream cannot.
    virtual bool rewind() = 0;
};

// A stream over a block of memory, either borrowed (the caller keeps it alive) or copied.
class SkMemoryStream : public SkStreamRewindable {
  public:
    // With `copyData`, the stream keeps its own copy; if that copy cannot be allocated the
    // stream is empty.
    SkMemoryStream(const void* data, unsigned int length, bool copyData = false)
        : mData(static_cast<const unsigned char*>(data)),
          mLength(data != nullptr ? length : 0),
          mOffset(0),
          mOwnsData(false) {
        if (copyData && mLength > 0) {
            void* copy = std::malloc(mLength);
            if (copy != nullptr) {
                std::memcpy(copy, data, mLength);
                mOwnsData = true;
            } else {
                mLength = 0;
            }
            mData = static_cast<const unsigned char*>(copy);
        }
    }
    ~SkMemoryStream() override {
        if (mOwnsData) std::free(const_cast<unsigned char*>(mData));
    }
    SkMemoryStream(const SkMemoryStream&) = delete;
    SkMemoryStream& operator=(const SkMemoryStream&) = delete;

    size_t read(void* buffer, size_t size) override {
        const size_t left = mLength - mOffset;
        if (size > left) size = left;
        if (buffer != nullptr && size > 0) std::memcpy(buffer, mData + mOffset, size);
        mOffset += size;
        return size;
    }
    bool isAtEnd() const override { return mOffset == mLength; }
    bool hasLength() const override { return true; }
    size_t getLength() const override { return mLength; }
    bool rewind() override {
        mOffset = 0;
        return true;
    }
    const void* getMemoryBase() const { return mData; }

  private:
    const unsigned char* mData;
    size_t mLength;
    size_t mOffset;
    bool mOwnsData;
};
