// Our own vector, standing in for libutils' android::Vector where the platform library is not
// used: the operations this library uses. It is the interface's vector type, so it carries the
// library's name, not the platform's: a host can include <utils/Vector.h> beside it, and the
// two, whose layouts differ, are never taken for each other.
// Elements are copied bitwise, so T must be trivially copyable (pointers, numbers, PODs).
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace TARN {

template <typename T>
class Vector {
    static_assert(std::is_trivially_copyable<T>::value, "Vector holds trivially copyable values");

  public:
    // What add and insertAt return when they cannot: the platform's NO_MEMORY.
    static constexpr ssize_t kNoMemory = -12;

    Vector() = default;
    virtual ~Vector() { std::free(mItems); }
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;

    size_t size() const { return mCount; }
    bool isEmpty() const { return mCount == 0; }
    const T* array() const { return mItems; }

    const T& operator[](size_t index) const { return mItems[index]; }
    T& editItemAt(size_t index) { return mItems[index]; }
    const T& itemAt(size_t index) const { return mItems[index]; }

    // Appends `item`; returns its index, or kNoMemory.
    ssize_t add(const T& item) { return insertAt(item, mCount); }

    // Inserts `item` before `index` (at most size()); returns the index, or kNoMemory.
    ssize_t insertAt(const T& item, size_t index) {
        if (index > mCount || !reserve(mCount + 1)) return kNoMemory;
        std::memmove(mItems + index + 1, mItems + index, (mCount - index) * sizeof(T));
        mItems[index] = item;
        ++mCount;
        return static_cast<ssize_t>(index);
    }

    void clear() { mCount = 0; }

  private:
    bool reserve(size_t wanted) {
        if (wanted <= mCapacity) return true;
        size_t capacity = mCapacity < 4 ? 4 : mCapacity * 2;
        if (capacity < wanted) capacity = wanted;
        if (capacity > static_cast<size_t>(-1) / sizeof(T)) return false;
        void* grown = std::realloc(mItems, capacity * sizeof(T));
        if (grown == nullptr) return false;
        mItems = static_cast<T*>(grown);
        mCapacity = capacity;
        return true;
    }

    T* mItems = nullptr;
    size_t mCount = 0;
    size_t mCapacity = 0;
};

}  // namespace TARN
