// Runs the built tools as a person would: as processes, with arguments and an environment,
// capturing their exit status, standard output and standard error.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestSupport.h"

namespace TARN::test {

struct ToolRun {
    int status = -1;  // the exit status; -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// Environment changes for one run: a name and its value (an empty value unsets the name).
using ToolEnvironment = std::vector<std::pair<std::string, std::string>>;

// The words of the command that runs TARN_TOOLS_DIR/<tool>: in a cross build, the emulator's
// (TARN_TOOL_EMULATOR) come first, as the tests themselves run under it.
std::vector<std::string> ToolCommand(const std::string& tool);

// Runs ToolCommand(tool) with `args`. The child gets this process's environment without LC_ALL,
// LC_MESSAGES and LANG, so that the device language is only what a test gives it, then
// `environment` on top.
ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args,
                const ToolEnvironment& environment = {});
// The same for any program: a path, or a name looked up in PATH.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const ToolEnvironment& environment = {});
// TARN_TOOLS_DIR/<tool>, the file; a test runs it through ToolCommand.
std::string ToolPath(const std::string& tool);
// ToolCommand(tool) as one line for a shell.
std::string ToolShellCommand(const std::string& tool);

}  // namespace TARN::test
