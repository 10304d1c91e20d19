// The hooks a host process calls to set the library up: the properties the library reads and
// the receiver of its log lines. Both are process-wide. They live in the library's own
// namespace so they never clash with, or stand in for, the platform's property and log
// functions. base/platform defines them; a host reaches them through retriever/TarnHostHooks.h.
#pragma once

#include "base/TarnExport.h"

namespace TARN {

/// Sets `key` in the library's property table; an empty or null value unsets it. The library
/// reads "persist.sys.language" (the device language, when a retriever is created) and
/// "debug.libtarnengine.filteraudio" (which retriever create() makes). In a build for a device
/// the properties are the device's own: this sets the system property through libcutils, for
/// every process, where the caller's SELinux domain allows it.
/// @return 0, or -1 when the key (256 bytes and more) or the value (92 bytes and more) is too
///         long, or the device refused the value.
TARN_EXPORT int setProperty(const char* key, const char* value);

/// Copies the value of `key` (or `defaultValue` when unset) into `value`, which holds 92 bytes.
/// @return the length copied.
TARN_EXPORT int getProperty(const char* key, char* value, const char* defaultValue);

/// Receives every log line of the library, DEBUG included, with its text formatted. `priority`
/// is the platform log's: 3 debug, 4 info, 5 warning, 6 error.
using LogSink = void (*)(int priority, const char* tag, const char* text);

/// Installs `sink` for the whole process; null restores the default: warnings and errors to
/// stderr, or, built against the platform's liblog, liblog's default logger (logd on a device,
/// stderr elsewhere).
TARN_EXPORT void setLogSink(LogSink sink);

}  // namespace TARN
