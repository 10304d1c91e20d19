#include "tools/tarnprobe/ProbeRun.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "retriever/TarnHostHooks.h"
#include "tools/common/OutputFile.h"
#include "tools/common/SafeText.h"
#include "tools/tarnprobe/Batch.h"
#include "tools/tarnprobe/DeviceLanguage.h"
#include "tools/tarnprobe/FileWalk.h"
#include "tools/tarnprobe/Probe.h"
#include "tools/tarnprobe/ProbeLog.h"
#include "tools/tarnprobe/ProgressLine.h"
#include "tools/tarnprobe/ReportWriters.h"
#include "tools/tarnprobe/StandardOutput.h"

namespace tarnprobe {

namespace {

// A batch this long gets a progress line by default when standard error is a terminal.
constexpr size_t kProgressFiles = 100;

// "tarnprobe: path: what", a line for standard error.
std::string Complaint(const std::string& path, const std::string& what) {
    return "tarnprobe: " + tarntools::EscapeForTerminal(path) + ": " + what + "\n";
}

void Complain(const std::string& path, const std::string& what) {
    std::cerr << Complaint(path, what);
}

// The device language the library is given: --language's, else the locale's, else English
// (said with -v); -v also says which it is.
std::string ChooseDeviceLanguage(const CommandLine& line) {
    std::string language;
    if (line.language) {
        language = *line.language;
    } else {
        std::string source;
        language = ShellLanguage(&source);
        if (language.empty()) {
            language = "en";
            if (line.verbosity > 0) {
                std::cerr << "tarnprobe: the locale names no language (" << source
                          << "): the device language is English (en); --language sets another\n";
            }
        }
    }
    if (line.verbosity > 0 && !language.empty()) {
        std::cerr << "tarnprobe: device language: " << language << "\n";
    }
    return language;
}

// -j, or the number of cores; asked for only where it matters, as the cores are read from
// the system.
size_t Jobs(const CommandLine& line) {
    if (line.jobs > 0) return static_cast<size_t>(line.jobs);
    return std::max(1u, std::thread::hardware_concurrency());
}

// -r with a directory among the paths: there is a tree to walk.
bool WalksATree(const CommandLine& line) {
    return line.recursive &&
           std::any_of(line.paths.begin(), line.paths.end(), [](const auto& path) {
               std::error_code error;
               return std::filesystem::is_directory(path, error);
           });
}

// How the library runs for every probe: its device language, which tracks it shows, and its
// log lines collected into the reports.
void SetUpLibrary(const std::string& language, bool allTracks) {
    TARN::setProperty("persist.sys.language", language.c_str());
    TARN::setProperty("debug.libtarnengine.filteraudio", allTracks ? "0" : "1");
    InstallLogSink();
}

// The files of the command line probed into reports and printed in order.
class ProbeRun {
  public:
    explicit ProbeRun(const CommandLine& line);
    int Run();

  private:
    // What the options need before any file is probed: --icon exactly one file, and
    // --extract-artworks its directory and (with --force) every input kept from being
    // written over. The exit status when the run cannot go on.
    std::optional<int> PrepareOutputFiles();
    WriterSettings Settings();
    size_t Threads();
    // The directories that could not be read, told in their place among the files.
    void ComplainAboutWalk(size_t before);
    bool Probe(size_t i, BatchItem* item);
    bool Print(size_t i, BatchItem& item);
    // The end of the output, and the exit status.
    int Finish();

    const CommandLine& mLine;
    const std::string mLanguage;
    ProbeOptions mOptions;
    // Probing starts as soon as the walk has found the first file; the rest are found
    // meanwhile, on a thread of its own when there is a tree to walk and other threads to probe.
    const bool mWalking;
    FoundFiles mFiles;
    std::unique_ptr<ReportWriter> mWriter;
    StandardOutput mOut;
    ProgressLine mProgress{false};
    int mStatus = 0;
};

ProbeRun::ProbeRun(const CommandLine& line)
    : mLine(line),
      mLanguage(ChooseDeviceLanguage(line)),
      mOptions(line.probe),
      mWalking(WalksATree(line)),
      mFiles(FileWalk(line.paths, line.recursive, ParseExtensions(line.extensions)),
             mWalking && Jobs(line) > 1) {}

int ProbeRun::Run() {
    if (const std::optional<int> status = PrepareOutputFiles()) return *status;
    mWriter = MakeReportWriter(mLine.format, Settings());
    SetUpLibrary(mLanguage, mLine.allTracks);
    // A closed pipe ends the batch, then the process as the signal ends any other filter.
    std::signal(SIGPIPE, SIG_IGN);

    const bool progressWanted = mLine.progressOn || (!mLine.progressOff && isatty(STDERR_FILENO) &&
                                                     mFiles.At(kProgressFiles - 1) != nullptr);
    mProgress = ProgressLine(progressWanted && !mLine.progressOff);
    mOut.Write(mWriter->Begin());
    RunBatch(
        static_cast<unsigned>(Threads()),
        [this](size_t i, BatchItem* item) { return Probe(i, item); },
        [this](size_t i, BatchItem& item) { return Print(i, item); });
    return Finish();
}

std::optional<int> ProbeRun::PrepareOutputFiles() {
    if (!mOptions.iconPath.empty() && (mFiles.At(0) == nullptr || mFiles.At(1) != nullptr)) {
        ComplainAboutWalk(SIZE_MAX);
        std::cerr << "tarnprobe: --icon needs exactly one file\n";
        return 2;
    }
    if (!mOptions.artworksDir.empty() && mOptions.force) {
        // With --force an artwork may replace a file: never one that is probed in this run.
        for (size_t i = 0; const std::string* file = mFiles.At(i); ++i) {
            tarntools::FileIdentity identity;
            if (tarntools::IdentityOf(*file, &identity)) mOptions.inputs.push_back(identity);
        }
    }
    if (!mOptions.artworksDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(mOptions.artworksDir, error);
        if (error) {
            Complain(mOptions.artworksDir, "cannot create the directory: " + error.message());
            return 1;
        }
    }
    return std::nullopt;
}

WriterSettings ProbeRun::Settings() {
    WriterSettings settings;
    settings.keysOnly = !mOptions.keys.empty();
    settings.keys = settings.keysOnly ? mOptions.keys : StandardKeys();
    settings.withFileName = mLine.withFileName || (!mLine.noFileName && mFiles.At(1) != nullptr);
    settings.severalFiles = mFiles.At(1) != nullptr;
    return settings;
}

// No more threads than files when the files are known: a single file is probed on this one.
size_t ProbeRun::Threads() {
    if (mFiles.At(1) == nullptr) return 1;
    const size_t jobs = Jobs(mLine);
    return mWalking ? jobs : std::min(jobs, mLine.paths.size());
}

void ProbeRun::ComplainAboutWalk(size_t before) {
    for (const WalkProblem& problem : mFiles.TakeProblemsBefore(before)) {
        Complain(problem.path, "cannot read the directory: " + problem.reason);
        mStatus = 1;
    }
}

bool ProbeRun::Probe(size_t i, BatchItem* item) {
    const std::string* file = mFiles.At(i);
    if (file == nullptr) return false;
    const ProbeResult result = ProbeFile(*file, mOptions);
    item->ok = (result.accepted || result.starter) && result.problems.empty();
    item->output = mWriter->Render(result.report);
    if (result.starter) {
        item->messages.push_back(
            Complaint(*file,
                      "note: has a movie but no Tarn atoms; this is a starter manifest: add "
                      "a \"title\" and run tarnmake MANIFEST --media FILE -o OUT"));
    } else if (!result.error.empty()) {
        item->messages.push_back(Complaint(*file, result.error));
    }
    for (const std::string& problem : result.problems) {
        item->messages.push_back(Complaint(*file, problem));
    }
    return true;
}

bool ProbeRun::Print(size_t i, BatchItem& item) {
    mProgress.Clear();
    ComplainAboutWalk(i);
    if (!item.ok) mStatus = 1;
    for (const std::string& line : item.messages) std::cerr << line;
    const bool written = mOut.Write(i == 0 ? std::string() : mWriter->Between(), item.output);
    if (mProgress.on()) mProgress.Show(i + 1, mFiles.Found(), *mFiles.At(i));
    return written;
}

int ProbeRun::Finish() {
    mProgress.Clear();
    ComplainAboutWalk(SIZE_MAX);
    mOut.Write(mWriter->End(mFiles.At(0) != nullptr));
    if (mOut.closed()) {
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    if (!mOut.error().empty()) {
        std::cerr << "tarnprobe: cannot write the output: " << mOut.error() << "\n";
        return 1;
    }
    return mStatus;
}

}  // namespace

int RunProbes(const CommandLine& line) { return ProbeRun(line).Run(); }

}  // namespace tarnprobe
