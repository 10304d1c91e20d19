/*
 * Runs a program in a forked child and gives back its exit status and both output streams. RunTool
 * and RunProgram build the argument words, the first through ToolCommand so that an emulator can
 * come in front, and hand them to Run. Run sends the child's output to files in a scratch
 * directory of its own and reads them once the child has ended, so a full pipe cannot stall the
 * run.
 */
#include "tests/tools/support/ToolRunner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace TARN::test {

namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ChildEnvironment(const ToolEnvironment& changes) {
    std::vector<std::string> entries;
    auto named = [](const std::string& entry, const std::string& name) {
        // The "=" is compared too, so that LANG does not match LANGUAGE=en.
        return entry.compare(0, name.size() + 1, name + "=") == 0;
    };
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool drop = named(entry, "LC_ALL") || named(entry, "LC_MESSAGES") || named(entry, "LANG");
        for (const auto& change : changes) drop = drop || named(entry, change.first);
        if (!drop) entries.push_back(entry);
    }
    for (const auto& change : changes) {
        // A name with an empty value was dropped above and is not put back, which unsets it.
        if (!change.second.empty()) entries.push_back(change.first + "=" + change.second);
    }
    return entries;
}

}  // namespace

namespace {

// Runs argv[0] (a path, or a name looked up in PATH) with the rest of `argStrings`.
ToolRun Run(std::vector<std::string> argStrings, const ToolEnvironment& environment) {
    ScratchDir capture;
    const std::string outPath = capture.File("stdout");
    const std::string errPath = capture.File("stderr");

    // Everything the child needs is built before the fork.
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = ChildEnvironment(environment);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Tests call this from several threads, and a forked child could hang on a lock, such as the
    // allocator's, that another thread held.
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execvpe(argv[0], argv.data(), envp.data());
        // Reached only when exec fails, so a program that is not found reads as status 127. _exit
        // skips the exit handlers inherited from the test process.
        _exit(127);
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        // A signal may interrupt the wait, which is then taken up again.
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    ToolRun run;
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    return run;
}

}  // namespace

std::string ToolPath(const std::string& tool) { return std::string(TARN_TOOLS_DIR) + "/" + tool; }

// A cross build runs the tool under the emulator the tests themselves run under.
std::vector<std::string> ToolCommand(const std::string& tool) {
    std::vector<std::string> words;
    std::istringstream emulator(TARN_TOOL_EMULATOR);
    // Splits on whitespace; an empty string adds no word.
    for (std::string word; emulator >> word;) words.push_back(word);
    words.push_back(ToolPath(tool));
    return words;
}

std::string ToolShellCommand(const std::string& tool) {
    std::string line;
    // Words are joined without quotes, so none may hold a space.
    for (const std::string& word : ToolCommand(tool)) line += (line.empty() ? "" : " ") + word;
    return line;
}

ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args,
                const ToolEnvironment& environment) {
    std::vector<std::string> argStrings = ToolCommand(tool);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    return Run(argStrings, environment);
}

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const ToolEnvironment& environment) {
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    return Run(argStrings, environment);
}

}  // namespace TARN::test
