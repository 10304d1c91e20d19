#include "tools/tarnprobe/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>

#include "base/platform/Log.h"
#include "tools/common/SafeText.h"
#include "tools/common/WholeNumber.h"
#include "tools/tarnprobe/FileWalk.h"
#include "tools/tarnprobe/ReportWriters.h"

#ifndef TARN_VERSION
#define TARN_VERSION "0.1.0"
#endif

namespace tarnprobe {

namespace {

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

// What CLI11 reads that the run is given only once checked, or as probe options.
struct GivenArguments {
    std::vector<std::string> keys;  // --key, as names or numbers
    std::string language;           // --language, when given
    bool quiet = false;
    int64_t offset = -1;  // --offset and --length, -1 when not given
    int64_t length = -1;
};

// tarnprobe's options with their help text, read into `line` and `given`.
void DeclareOptions(CLI::App* app, CommandLine* line, GivenArguments* given) {
    constexpr int64_t kMaxBytes = INT64_MAX;
    ProbeOptions& options = line->probe;
    app->add_option("paths", line->paths, "Tarn files (or directories with -r)")
        ->required()
        ->type_name("FILE");
    app->add_option("-f,--format", line->format, "the report's format (default: text)")
        ->check(CLI::IsMember(ReportFormats()));
    app->add_option("--key", given->keys,
                    "print only this standard key, by name (title, duration, ...) or number; "
                    "may be repeated")
        ->type_name("KEY")
        ->allow_extra_args(false);
    app->add_flag("-H,--with-filename", line->withFileName,
                  "with --key: prefix lines with the file name");
    app->add_flag("--no-filename", line->noFileName,
                  "with --key: never prefix lines with the file name");
    app->add_option("--language", given->language,
                    "device language, two or three letters, or 'none' (default: from LC_ALL, "
                    "LC_MESSAGES or LANG, English when they name none)")
        ->type_name("LANG");
    app->add_flag("--all-tracks", line->allTracks,
                  "the plain retriever's view: hidden audio included");
    app->add_option("--offset", given->offset, "read a window starting at BYTES")
        ->check(WholeNumber(0, kMaxBytes))
        ->type_name("BYTES");
    app->add_option("--length", given->length, "length of the window in BYTES")
        ->check(WholeNumber(0, kMaxBytes))
        ->type_name("BYTES");
    app->add_option("--icon", options.iconPath, "write the decoded icon as a PNG")
        ->type_name("FILE");
    app->add_option("--extract-artworks", options.artworksDir,
                    "write every icon and wallpaper artwork under DIR")
        ->type_name("DIR");
    app->add_flag("--force", options.force, "let --extract-artworks replace existing files");
    app->add_flag("-r,--recursive", line->recursive, "probe the files in directories");
    app->add_option("--ext", line->extensions,
                    std::string("with -r: the extensions to probe, comma-separated, '*' for "
                                "every file (default: ") +
                        kDefaultExtensions + ")")
        ->type_name("LIST");
    app->add_option("-j,--jobs", line->jobs,
                    "files probed in parallel (default: the number of cores)")
        ->check(WholeNumber(1, 1024))
        ->type_name("N");
    app->add_flag("--progress", line->progressOn, "show a progress line on standard error");
    app->add_flag("--no-progress", line->progressOff, "never show the progress line");
    app->add_flag("-q,--quiet", given->quiet, "leave the library's log lines out of the reports");
    app->add_flag("-v,--verbose", line->verbosity,
                  "include the library's INFO lines and say which device language is used; "
                  "twice: DEBUG lines too");
    app->set_version_flag("--version", "tarnprobe " TARN_VERSION);
}

// What the probes are told of the command line, once CLI11 has read it: the window, the log
// lines to keep, the keys by number. False after telling a --key that names no key.
bool SetProbeOptions(const GivenArguments& given, CommandLine* line) {
    ProbeOptions& options = line->probe;
    options.useWindow = given.offset >= 0 || given.length >= 0;
    options.offset = given.offset >= 0 ? given.offset : 0;
    options.length = given.length;
    options.keepLog = !given.quiet;
    options.logPriority = line->verbosity >= 2   ? 0
                          : line->verbosity == 1 ? ANDROID_LOG_INFO
                                                 : ANDROID_LOG_WARN;
    for (const std::string& argument : given.keys) {
        KeyName key;
        std::string error;
        if (!ResolveKey(argument, &key, &error)) {
            std::cerr << "tarnprobe: --key: " << error << "\n";
            return false;
        }
        options.keys.push_back(key);
    }
    options.forManifest = line->format == "manifest";
    return true;
}

// --language: "none" for no device language, else two or three letters. False after telling
// anything else.
bool CheckLanguage(std::optional<std::string>* language) {
    if (!*language) return true;
    if (**language == "none") {
        (*language)->clear();
    } else if (!IsLanguageCode(**language)) {
        std::cerr << "tarnprobe: --language takes two or three letters or 'none', not '"
                  << tarntools::EscapeForTerminal(**language) << "'\n";
        return false;
    }
    return true;
}

}  // namespace

std::optional<int> ParseCommandLine(int argc, const char* const* argv, CommandLine* line) {
    CLI::App app{"tarnprobe: reports what libtarnmetadataretriever answers for Tarn files"};
    GivenArguments given;
    line->extensions = kDefaultExtensions;
    DeclareOptions(&app, line, &given);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "tarnprobe: " << e.what() << "\nRun with --help for more information.\n";
        return 2;
    }
    if (!SetProbeOptions(given, line)) return 2;
    if (app.count("--language") != 0) line->language = given.language;
    if (!CheckLanguage(&line->language)) return 2;
    line->allTracks = line->allTracks || line->format == "manifest";
    return std::nullopt;
}

}  // namespace tarnprobe
