// tarnprobe's report of a file as the Python values json.loads makes of its JSON report:
// dicts, lists, str, int, bool and None.
#pragma once

#include <pybind11/pybind11.h>

#include "python/ReportEvents.h"

// The values of a report's events (gathered without the GIL). Needs the GIL.
pybind11::object ReportDict(const tarnpython::ReportEvents& events);
