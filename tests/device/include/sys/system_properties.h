// Test stand-in for the two limits of bionic's <sys/system_properties.h> that libcutils'
// <cutils/properties.h> takes its own from (Debian ships the one header, not the other).
#pragma once

#define PROP_NAME_MAX 32
#define PROP_VALUE_MAX 92
