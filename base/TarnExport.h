// The one mark for what the shared library exports. The library is built with hidden
// visibility; only declarations carrying TARN_EXPORT are part of its binary interface.
#pragma once

#define TARN_EXPORT __attribute__((visibility("default")))
