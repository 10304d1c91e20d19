/*
 * Owns its text as a heap block, with the static one-byte gEmpty standing for the empty string, so
 * default construction, moving and clear need no allocation. New text is installed through adopt,
 * which releases the old block first.
 */
#include "base/platform/standin/String8.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/platform/standin/Errors.h"

namespace android {

namespace {
char gEmpty[1] = {'\0'};
}

String8::String8() : mText(gEmpty), mLength(0) {}

String8::~String8() { clear(); }

String8::String8(String8&& other) noexcept : mText(other.mText), mLength(other.mLength) {
    other.mText = gEmpty;
    other.mLength = 0;
}

void String8::adopt(char* text, size_t length) {
    clear();
    mText = text;
    mLength = length;
}

void String8::clear() {
    // gEmpty is static storage and must not reach delete[]; the pointer comparison tells it from
    // an owned block.
    if (mText != gEmpty) delete[] mText;
    mText = gEmpty;
    mLength = 0;
}

int String8::setTo(const char* text) {
    if (text == nullptr) text = "";
    const size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy == nullptr) return NO_MEMORY;
    std::memcpy(copy, text, length + 1);
    // Adopted only after the copy, so text may point into the current string.
    adopt(copy, length);
    return 0;
}

int String8::setTo(const String8& other) {
    if (&other == this) return 0;
    return setTo(other.mText);
}

String8 String8::format(const char* fmt, ...) {
    String8 result;
    va_list args;
    va_start(args, fmt);
    // The measuring pass uses up its va_list, so it gets a copy.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (length >= 0) {
        char* text = new (std::nothrow) char[static_cast<size_t>(length) + 1];
        if (text != nullptr) {
            std::vsnprintf(text, static_cast<size_t>(length) + 1, fmt, args);
            result.adopt(text, static_cast<size_t>(length));
        }
    }
    va_end(args);
    return result;
}

}  // namespace android
