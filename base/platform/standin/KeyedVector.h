// Host stand-in for android::KeyedVector (libutils): a map kept sorted by the key's operator<.
// Private to the library, like every stand-in here: hidden, so never bound to by anything else.
#pragma once

#include <sys/types.h>

#include "base/platform/standin/Errors.h"
#include "base/platform/standin/Vector.h"

namespace android {

template <typename K, typename V>
class KeyedVector {
  public:
    KeyedVector() = default;
    KeyedVector(const KeyedVector&) = delete;
    KeyedVector& operator=(const KeyedVector&) = delete;

    size_t size() const { return mPairs.size(); }
    bool isEmpty() const { return mPairs.isEmpty(); }
    void clear() { mPairs.clear(); }

    // Position of `key`, or NAME_NOT_FOUND (negative) when it is absent.
    ssize_t indexOfKey(const K& key) const {
        size_t at = lowerBound(key);
        if (at < mPairs.size() && !(key < mPairs[at].key)) return static_cast<ssize_t>(at);
        return NAME_NOT_FOUND;
    }

    const K& keyAt(size_t index) const { return mPairs[index].key; }
    const V& valueAt(size_t index) const { return mPairs[index].value; }
    V& editValueAt(size_t index) { return mPairs.editItemAt(index).value; }
    const V& valueFor(const K& key) const {
        return mPairs[static_cast<size_t>(indexOfKey(key))].value;
    }

    // Adds `key` with `value`, or replaces the value of a present key. Returns the position,
    // or NO_MEMORY.
    ssize_t add(const K& key, const V& value) {
        size_t at = lowerBound(key);
        if (at < mPairs.size() && !(key < mPairs[at].key)) {
            mPairs.editItemAt(at).value = value;
            return static_cast<ssize_t>(at);
        }
        return mPairs.insertAt(Pair{key, value}, at);
    }

    // Replaces the value of a present key; returns its position or NAME_NOT_FOUND.
    ssize_t replaceValueFor(const K& key, const V& value) {
        ssize_t at = indexOfKey(key);
        if (at >= 0) mPairs.editItemAt(static_cast<size_t>(at)).value = value;
        return at;
    }

    enum { NAME_NOT_FOUND = -2 };

  private:
    struct Pair {
        K key;
        V value;
    };

    size_t lowerBound(const K& key) const {
        size_t low = 0;
        size_t high = mPairs.size();
        while (low < high) {
            size_t mid = low + (high - low) / 2;
            if (mPairs[mid].key < key) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        return low;
    }

    TARN::Vector<Pair> mPairs;
};

}  // namespace android
