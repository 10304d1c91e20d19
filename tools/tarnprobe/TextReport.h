// Renders a file's report as readable text: sections of aligned "name : value" lines.
#pragma once

#include <string>

#include "tools/tarnprobe/ReportModel.h"

namespace tarnprobe {

std::string RenderText(const Report& report);

}  // namespace tarnprobe
