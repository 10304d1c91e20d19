/*
 * Chooses a decoder by the stream's first bytes and wraps the subclass's onDecode, so that a
 * failure part way leaves the bitmap empty. Factory rewinds before comparing, so decoding can
 * start at the signature.
 */
#include "base/platform/SkImageDecoder.h"

#include <cstring>
#include <new>

#include "base/platform/SkPngImageDecoder.h"

SkImageDecoder* SkImageDecoder::Factory(SkStreamRewindable* stream) {
    if (stream == nullptr) return nullptr;
    unsigned char head[sizeof(SkPngImageDecoder::kSignature)];
    const size_t got = stream->read(head, sizeof(head));
    if (!stream->rewind()) return nullptr;
    // The length test comes first, so a short read never compares unfilled bytes.
    if (got != sizeof(head) || std::memcmp(head, SkPngImageDecoder::kSignature, got) != 0) {
        return nullptr;
    }
    return new (std::nothrow) SkPngImageDecoder;
}

bool SkImageDecoder::decode(SkStream* stream, SkBitmap* bitmap, SkBitmap::Config pref, Mode mode) {
    if (stream == nullptr || bitmap == nullptr) return false;
    bitmap->reset();
    if (onDecode(stream, bitmap, pref, mode)) return true;
    bitmap->reset();
    return false;
}
