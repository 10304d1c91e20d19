// Renders a file's report as readable text: sections of aligned "name : value" lines.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tarnprobe {

std::string RenderText(const nlohmann::ordered_json& report);

}  // namespace tarnprobe
