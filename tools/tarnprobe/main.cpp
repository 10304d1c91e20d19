// tarnprobe: reports what the library answers for Tarn files.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/platform/Properties.h"
#include "tools/tarnprobe/ManifestReport.h"
#include "tools/tarnprobe/Probe.h"
#include "tools/tarnprobe/ProbeLog.h"
#include "tools/tarnprobe/TextReport.h"

#ifndef TARN_VERSION
#define TARN_VERSION "0.1.0"
#endif

namespace {

using tarnprobe::ProbeOptions;
using tarnprobe::ProbeResult;

// The language a person's shell asks for: LC_ALL, LC_MESSAGES, then LANG ("en_US.UTF-8" → "en").
std::string ShellLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0') continue;
        std::string locale = value;
        if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return "";
        return locale.substr(0, locale.find_first_of("_.@"));
    }
    return "";
}

bool IsLanguageCode(const std::string& code) {
    if (code.size() < 2 || code.size() > 3) return false;
    return std::all_of(code.begin(), code.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// Regular files under `path`, sorted, for -r. False when the walk stopped on an error.
bool CollectFiles(const std::string& path, std::vector<std::string>* files, std::string* problem) {
    std::error_code error;
    std::vector<std::string> found;
    for (auto it = std::filesystem::recursive_directory_iterator(path, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error)) found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    files->insert(files->end(), found.begin(), found.end());
    if (error) *problem = error.message();
    return !error;
}

struct Output {
    std::string format;
    int key = -1;
    bool first = true;

    void Begin() {
        if (format == "json" && key < 0) std::cout << "[";
    }
    void Write(const ProbeResult& result) {
        if (key >= 0) {
            std::cout << (result.keyIsNull ? "" : result.keyText) << "\n";
        } else if (format == "json") {
            std::cout << (first ? "\n" : ",\n") << result.report.dump(2);
        } else if (format == "manifest") {
            std::cout << tarnprobe::ManifestOf(result.report, result.report["file"]).dump(2) << "\n";
        } else if (format == "jsonl") {
            std::cout << result.report.dump() << "\n";
        } else {
            std::cout << (first ? "" : "\n") << tarnprobe::RenderText(result.report);
        }
        first = false;
        std::cout.flush();
    }
    void End() {
        if (format == "json" && key < 0) std::cout << (first ? "]\n" : "\n]\n");
    }
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"tarnprobe: reports what libtarnmetadataretriever answers for Tarn files"};
    std::vector<std::string> paths;
    std::string format = "text";
    std::string language = ShellLanguage();
    bool allTracks = false;
    bool recursive = false;
    bool verbose = false;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    ProbeOptions options;
    int64_t offset = -1;
    int64_t length = -1;

    app.add_option("paths", paths, "Tarn files (or directories with -r)")->required();
    app.add_option("-f,--format", format, "text, json, jsonl, or manifest (for tarnmake)")
        ->check(CLI::IsMember({"text", "json", "jsonl", "manifest"}));
    app.add_option("--key", options.key, "print only the text of standard key N")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--language", language,
                   "device language, two or three letters (default: from LC_ALL, LC_MESSAGES "
                   "or LANG)");
    app.add_flag("--all-tracks", allTracks, "the plain retriever's view: hidden audio included");
    app.add_option("--offset", offset, "read a window starting at BYTES")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--length", length, "length of the window in BYTES")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--icon", options.iconPath, "write the decoded icon as a PNG");
    app.add_option("--extract-artworks", options.artworksDir,
                   "write every icon and wallpaper artwork to DIR");
    app.add_flag("-r,--recursive", recursive, "probe the files in directories");
    app.add_option("-j,--jobs", jobs, "files probed in parallel (default: the number of cores)")
        ->check(CLI::PositiveNumber);
    app.add_flag("-v,--verbose", verbose, "include the library's DEBUG lines");
    app.set_version_flag("--version", "tarnprobe " TARN_VERSION);

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }
    options.verbose = verbose;
    options.useWindow = offset >= 0 || length >= 0;
    options.offset = offset >= 0 ? offset : 0;
    options.length = length;

    if (!language.empty() && !IsLanguageCode(language)) {
        std::cerr << "tarnprobe: --language takes two or three letters, not '" << language
                  << "'\n";
        return 2;
    }
    std::vector<std::string> files;
    int status = 0;
    for (const std::string& path : paths) {
        std::error_code error;
        std::string problem;
        if (recursive && std::filesystem::is_directory(path, error)) {
            if (!CollectFiles(path, &files, &problem)) {
                std::cerr << "tarnprobe: " << path << ": cannot read the directory: " << problem
                          << "\n";
                status = 1;
            }
        } else {
            files.push_back(path);
        }
    }
    if (!options.iconPath.empty() && files.size() != 1) {
        std::cerr << "tarnprobe: --icon needs exactly one file\n";
        return 2;
    }
    if (!options.artworksDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.artworksDir, error);
        if (error) {
            std::cerr << "tarnprobe: cannot create " << options.artworksDir << ": "
                      << error.message() << "\n";
            return 1;
        }
    }

    property_set("persist.sys.language", language.c_str());
    allTracks = allTracks || format == "manifest";  // a manifest names every track
    property_set("debug.libtarnengine.filteraudio", allTracks ? "0" : "1");
    tarnprobe::InstallLogSink();

    // Workers probe files in any order; the main thread prints them in input order.
    std::vector<ProbeResult> results(files.size());
    std::vector<char> done(files.size(), 0);
    std::mutex lock;
    std::condition_variable ready;
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i = next++; i < files.size(); i = next++) {
            ProbeResult result = tarnprobe::ProbeFile(files[i], options);
            std::lock_guard<std::mutex> hold(lock);
            results[i] = std::move(result);
            done[i] = 1;
            ready.notify_all();
        }
    };
    // One file is probed on this thread: starting a worker would cost more than the parse.
    const unsigned threads = std::min<size_t>(jobs, std::max<size_t>(files.size(), 1));
    std::vector<std::thread> pool;
    if (files.size() <= 1) {
        worker();
    } else {
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
    }

    // The progress line is cleared before anything else is printed, and at the end.
    const bool progress = isatty(STDERR_FILENO) && files.size() > 1;
    auto clearProgress = [&] {
        if (progress) std::cerr << "\r\033[K" << std::flush;
    };
    Output output{format, options.key};
    output.Begin();
    for (size_t i = 0; i < files.size(); ++i) {
        ProbeResult result;
        {
            std::unique_lock<std::mutex> hold(lock);
            ready.wait(hold, [&] { return done[i] != 0; });
            result = std::move(results[i]);
        }
        clearProgress();
        if (!result.error.empty()) {
            std::cerr << "tarnprobe: " << files[i] << ": " << result.error << "\n";
        }
        if (!result.accepted) status = 1;
        for (const std::string& problem : result.problems) {
            std::cerr << "tarnprobe: " << files[i] << ": " << problem << "\n";
            status = 1;
        }
        output.Write(result);
        if (progress) std::cerr << (i + 1) << "/" << files.size() << " files" << std::flush;
    }
    clearProgress();
    output.End();
    for (std::thread& t : pool) t.join();
    return status;
}
