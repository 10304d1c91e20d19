// Runs the built tools as a person would: as processes, with arguments and an environment,
// capturing their exit status, standard output and standard error.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace TARN::test {

struct ToolRun {
    int status = -1;  // the exit status; -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// Environment changes for one run: a name and its value (an empty value unsets the name).
using ToolEnvironment = std::vector<std::pair<std::string, std::string>>;

// Runs TARN_TOOLS_DIR/<tool> with `args`, under TARN_TOOL_EMULATOR when that is not empty.
// The child gets this process's environment without LC_ALL, LC_MESSAGES and LANG, so that
// the device language is only what a test gives it, then `environment` on top.
ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args,
                const ToolEnvironment& environment = {});
// The same for any program: a path, or a name looked up in PATH.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const ToolEnvironment& environment = {});
// TARN_TOOLS_DIR/<tool>.
std::string ToolPath(const std::string& tool);
// The words that run the tool: the emulator's, if any, then ToolPath(tool).
std::vector<std::string> ToolCommand(const std::string& tool);

// A private scratch directory, removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return mPath; }
    // DIR/name (the name may hold subdirectories, which are made).
    std::string File(const std::string& name) const;
    // Writes DIR/name and returns its path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::string Write(const std::string& name, const std::string& text) const;

private:
    std::string mPath;
};

std::vector<uint8_t> ReadBytes(const std::string& path);

}  // namespace TARN::test
