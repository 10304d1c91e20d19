// What a host process calls to set the library up: the properties the library reads and the
// receiver of its log lines (setProperty, getProperty, setLogSink). A host includes this
// header; the declarations live in the platform layer's base/HostHooks.h, which defines them.
#pragma once

#include "base/HostHooks.h"
