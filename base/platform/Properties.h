// Host stand-in for the Android system properties (libcutils).
#pragma once

#define PROPERTY_VALUE_MAX 92

extern "C" {

// Copies the value of `key` (or `default_value` when unset) into `value`, which holds
// PROPERTY_VALUE_MAX bytes, and returns the length copied.
int property_get(const char* key, char* value, const char* default_value);

// Host extension: sets `key` in the in-process table; an empty or null value unsets it.
// Returns 0, or -1 when the key or value is too long.
int property_set(const char* key, const char* value);
}
