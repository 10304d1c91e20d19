// tarnprobe: reports what the library answers for Tarn files.
#include <sys/uio.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "base/platform/Log.h"
#include "retriever/TarnHostHooks.h"
#include "tools/common/OutputFile.h"
#include "tools/common/SafeText.h"
#include "tools/common/WholeNumber.h"
#include "tools/tarnprobe/Batch.h"
#include "tools/tarnprobe/DeviceLanguage.h"
#include "tools/tarnprobe/FileWalk.h"
#include "tools/tarnprobe/Probe.h"
#include "tools/tarnprobe/ProbeLog.h"
#include "tools/tarnprobe/ReportWriters.h"

#ifndef TARN_VERSION
#define TARN_VERSION "0.1.0"
#endif

namespace {

using tarnprobe::ProbeOptions;
using tarnprobe::ProbeResult;

// A batch this long gets a progress line by default when standard error is a terminal.
constexpr size_t kProgressFiles = 100;

bool IsLanguageCode(const std::string& code) {
    if (code.size() < 2 || code.size() > 3) return false;
    return std::all_of(code.begin(), code.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// A CLI11 check that gives ranges in words.
CLI::Validator WholeNumber(int64_t min, int64_t max) {
    return CLI::Validator(
        [min, max](std::string& text) {
            int64_t value = 0;
            std::string error;
            return tarntools::ParseWholeNumber(text, min, max, &value, &error) ? std::string()
                                                                               : error;
        },
        "");
}

// Standard output, written report by report with one system call each (the batch prints a
// report at a time, so no buffer would gather more); the first failure is kept with its reason.
class StandardOutput {
  public:
    bool Write(const std::string& first, const std::string& second = std::string()) {
        if (!mError.empty()) return false;
        iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                          {const_cast<char*>(second.data()), second.size()}};
        iovec* part = parts;
        int left = 2;
        while (left > 0) {
            if (part->iov_len == 0) {
                ++part;
                --left;
                continue;
            }
            const ssize_t written = writev(STDOUT_FILENO, part, left);
            if (written < 0) {
                if (errno == EINTR) continue;
                mClosed = errno == EPIPE;
                mError = std::strerror(errno);
                return false;
            }
            for (size_t done = static_cast<size_t>(written); done > 0;) {
                const size_t step = std::min(done, part->iov_len);
                part->iov_base = static_cast<char*>(part->iov_base) + step;
                part->iov_len -= step;
                done -= step;
                if (part->iov_len == 0 && done > 0) {
                    ++part;
                    --left;
                }
            }
        }
        return true;
    }
    const std::string& error() const { return mError; }
    // The reader of a pipe has gone (`tarnprobe ... | head -1`).
    bool closed() const { return mClosed; }

  private:
    std::string mError;
    bool mClosed = false;
};

// "[12/400] path" on standard error, redrawn at most ten times a second; the total is of the
// files found so far while the walk goes on.
class Progress {
  public:
    explicit Progress(bool on) : mOn(on) {}
    bool on() const { return mOn; }
    void Show(size_t done, size_t total, const std::string& path) {
        if (!mOn) return;
        const auto now = std::chrono::steady_clock::now();
        if (done < total && now - mLast < std::chrono::milliseconds(100)) return;
        mLast = now;
        std::cerr << "\r\033[K[" << done << "/" << total << "] "
                  << tarntools::EscapeForTerminal(path) << std::flush;
        mShown = true;
    }
    void Clear() {
        if (mShown) std::cerr << "\r\033[K" << std::flush;
        mShown = false;
    }

  private:
    bool mOn;
    bool mShown = false;
    std::chrono::steady_clock::time_point mLast{};
};

// "tarnprobe: path: what", a line for standard error.
std::string Complaint(const std::string& path, const std::string& what) {
    return "tarnprobe: " + tarntools::EscapeForTerminal(path) + ": " + what + "\n";
}

void Complain(const std::string& path, const std::string& what) {
    std::cerr << Complaint(path, what);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"tarnprobe: reports what libtarnmetadataretriever answers for Tarn files"};
    std::vector<std::string> paths;
    std::string format = "text";
    std::vector<std::string> keyArguments;
    std::string language;
    bool allTracks = false;
    bool recursive = false;
    std::string extensions = tarnprobe::kDefaultExtensions;
    int verbosity = 0;
    bool quiet = false;
    bool withFileName = false;
    bool noFileName = false;
    bool progressOn = false;
    bool progressOff = false;
    int64_t jobs = std::max(1u, std::thread::hardware_concurrency());
    ProbeOptions options;
    int64_t offset = -1;
    int64_t length = -1;
    constexpr int64_t kMaxBytes = INT64_MAX;

    app.add_option("paths", paths, "Tarn files (or directories with -r)")
        ->required()
        ->type_name("FILE");
    app.add_option("-f,--format", format, "the report's format (default: text)")
        ->check(CLI::IsMember(tarnprobe::ReportFormats()));
    app.add_option("--key", keyArguments,
                   "print only this standard key, by name (title, duration, ...) or number; "
                   "may be repeated")
        ->type_name("KEY")
        ->allow_extra_args(false);
    app.add_flag("-H,--with-filename", withFileName, "with --key: prefix lines with the file name");
    app.add_flag("--no-filename", noFileName, "with --key: never prefix lines with the file name");
    app.add_option("--language", language,
                   "device language, two or three letters, or 'none' (default: from LC_ALL, "
                   "LC_MESSAGES or LANG, English when they name none)")
        ->type_name("LANG");
    app.add_flag("--all-tracks", allTracks, "the plain retriever's view: hidden audio included");
    app.add_option("--offset", offset, "read a window starting at BYTES")
        ->check(WholeNumber(0, kMaxBytes))
        ->type_name("BYTES");
    app.add_option("--length", length, "length of the window in BYTES")
        ->check(WholeNumber(0, kMaxBytes))
        ->type_name("BYTES");
    app.add_option("--icon", options.iconPath, "write the decoded icon as a PNG")
        ->type_name("FILE");
    app.add_option("--extract-artworks", options.artworksDir,
                   "write every icon and wallpaper artwork under DIR")
        ->type_name("DIR");
    app.add_flag("--force", options.force, "let --extract-artworks replace existing files");
    app.add_flag("-r,--recursive", recursive, "probe the files in directories");
    app.add_option("--ext", extensions,
                   std::string("with -r: the extensions to probe, comma-separated, '*' for "
                               "every file (default: ") +
                       tarnprobe::kDefaultExtensions + ")")
        ->type_name("LIST");
    app.add_option("-j,--jobs", jobs, "files probed in parallel (default: the number of cores)")
        ->check(WholeNumber(1, 1024))
        ->type_name("N");
    app.add_flag("--progress", progressOn, "show a progress line on standard error");
    app.add_flag("--no-progress", progressOff, "never show the progress line");
    app.add_flag("-q,--quiet", quiet, "leave the library's log lines out of the reports");
    app.add_flag("-v,--verbose", verbosity,
                 "include the library's INFO lines and say which device language is used; "
                 "twice: DEBUG lines too");
    app.set_version_flag("--version", "tarnprobe " TARN_VERSION);

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "tarnprobe: " << e.what() << "\nRun with --help for more information.\n";
        return 2;
    }
    options.useWindow = offset >= 0 || length >= 0;
    options.offset = offset >= 0 ? offset : 0;
    options.length = length;
    options.keepLog = !quiet;
    options.logPriority = verbosity >= 2 ? 0 : verbosity == 1 ? ANDROID_LOG_INFO : ANDROID_LOG_WARN;
    for (const std::string& argument : keyArguments) {
        tarnprobe::KeyName key;
        std::string error;
        if (!tarnprobe::ResolveKey(argument, &key, &error)) {
            std::cerr << "tarnprobe: --key: " << error << "\n";
            return 2;
        }
        options.keys.push_back(key);
    }

    if (app.count("--language") == 0) {
        std::string source;
        language = tarnprobe::ShellLanguage(&source);
        if (language.empty()) {
            language = "en";
            if (verbosity > 0) {
                std::cerr << "tarnprobe: the locale names no language (" << source
                          << "): the device language is English (en); --language sets another\n";
            }
        }
    } else if (language == "none") {
        language.clear();
    } else if (!IsLanguageCode(language)) {
        std::cerr << "tarnprobe: --language takes two or three letters or 'none', not '"
                  << tarntools::EscapeForTerminal(language) << "'\n";
        return 2;
    }
    if (verbosity > 0 && !language.empty()) {
        std::cerr << "tarnprobe: device language: " << language << "\n";
    }

    // Probing starts as soon as the walk has found the first file; the rest are found meanwhile,
    // on a thread of its own when there is a tree to walk and other threads to probe.
    const bool walking = recursive && std::any_of(paths.begin(), paths.end(), [](const auto& path) {
                             std::error_code error;
                             return std::filesystem::is_directory(path, error);
                         });
    tarnprobe::FoundFiles files(
        tarnprobe::FileWalk(paths, recursive, tarnprobe::ParseExtensions(extensions)),
        walking && jobs > 1);
    int status = 0;
    // A directory that cannot be read is told in its place among the files.
    auto complainAboutWalk = [&](size_t before) {
        for (const tarnprobe::WalkProblem& problem : files.TakeProblemsBefore(before)) {
            Complain(problem.path, "cannot read the directory: " + problem.reason);
            status = 1;
        }
    };
    if (!options.iconPath.empty() && (files.At(0) == nullptr || files.At(1) != nullptr)) {
        complainAboutWalk(SIZE_MAX);
        std::cerr << "tarnprobe: --icon needs exactly one file\n";
        return 2;
    }
    if (!options.artworksDir.empty() && options.force) {
        // With --force an artwork may replace a file: never one that is probed in this run.
        for (size_t i = 0; const std::string* file = files.At(i); ++i) {
            tarntools::FileIdentity identity;
            if (tarntools::IdentityOf(*file, &identity)) options.inputs.push_back(identity);
        }
    }
    if (!options.artworksDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.artworksDir, error);
        if (error) {
            Complain(options.artworksDir, "cannot create the directory: " + error.message());
            return 1;
        }
    }

    tarnprobe::WriterSettings settings;
    settings.keysOnly = !options.keys.empty();
    settings.keys = settings.keysOnly ? options.keys : tarnprobe::StandardKeys();
    settings.withFileName = withFileName || (!noFileName && files.At(1) != nullptr);
    settings.severalFiles = files.At(1) != nullptr;
    options.forManifest = format == "manifest";
    const std::unique_ptr<tarnprobe::ReportWriter> writer =
        tarnprobe::MakeReportWriter(format, settings);

    TARN::setProperty("persist.sys.language", language.c_str());
    allTracks = allTracks || format == "manifest";  // a manifest names every track
    TARN::setProperty("debug.libtarnengine.filteraudio", allTracks ? "0" : "1");
    tarnprobe::InstallLogSink();
    // A closed pipe ends the batch, then the process as the signal ends any other filter.
    std::signal(SIGPIPE, SIG_IGN);

    StandardOutput out;
    const bool progressWanted = progressOn || (!progressOff && isatty(STDERR_FILENO) &&
                                               files.At(kProgressFiles - 1) != nullptr);
    Progress progress(progressWanted && !progressOff);
    out.Write(writer->Begin());
    // No more threads than files when the files are known: a single file is probed on this one.
    size_t threads = static_cast<size_t>(jobs);
    if (!walking) threads = std::min(threads, paths.size());
    if (files.At(1) == nullptr) threads = 1;
    tarnprobe::RunBatch(
        static_cast<unsigned>(threads),
        [&](size_t i, tarnprobe::BatchItem* item) {
            const std::string* file = files.At(i);
            if (file == nullptr) return false;
            ProbeResult result = tarnprobe::ProbeFile(*file, options);
            item->ok = (result.accepted || result.starter) && result.problems.empty();
            item->output = writer->Render(result.report);
            if (result.starter) {
                item->messages.push_back(Complaint(
                    *file,
                    "note: has a movie but no Tarn atoms; this is a starter manifest: add "
                    "a \"title\" and run tarnmake MANIFEST --media FILE -o OUT"));
            } else if (!result.error.empty()) {
                item->messages.push_back(Complaint(*file, result.error));
            }
            for (const std::string& problem : result.problems) {
                item->messages.push_back(Complaint(*file, problem));
            }
            return true;
        },
        [&](size_t i, tarnprobe::BatchItem& item) {
            progress.Clear();
            complainAboutWalk(i);
            if (!item.ok) status = 1;
            for (const std::string& line : item.messages) std::cerr << line;
            const bool written = out.Write(i == 0 ? std::string() : writer->Between(), item.output);
            if (progress.on()) progress.Show(i + 1, files.Found(), *files.At(i));
            return written;
        });
    progress.Clear();
    complainAboutWalk(SIZE_MAX);
    out.Write(writer->End(files.At(0) != nullptr));
    if (out.closed()) {
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    if (!out.error().empty()) {
        std::cerr << "tarnprobe: cannot write the output: " << out.error() << "\n";
        return 1;
    }
    return status;
}
