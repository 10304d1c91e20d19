// Host stand-in for android::String8 (libutils): an owned NUL-terminated 8-bit string.
#pragma once

#include <cstddef>

namespace android {

class String8 {
  public:
    String8();
    ~String8();
    String8(const String8&) = delete;
    String8& operator=(const String8&) = delete;

    // Both return 0, or NO_MEMORY when the copy cannot be allocated (the old text is kept).
    int setTo(const char* text);
    int setTo(const String8& other);

    // A new string formatted like printf; empty when the allocation fails.
    static String8 format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

    void clear();
    const char* c_str() const { return mText; }
#ifdef ENABLE_STRING8_OBSOLETE_METHODS
    // Current libutils keeps string() out of sight unless asked for: so does this stand-in, so
    // that the library's code compiles against either.
    const char* string() const { return mText; }
#endif
    size_t length() const { return mLength; }

    String8(String8&& other) noexcept;

  private:
    void adopt(char* text, size_t length);

    char* mText;
    size_t mLength;
};

}  // namespace android
