// tarnmake: writes a Tarn file from a JSON manifest, alone or over a user's own media.
#include <CLI/CLI.hpp>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "authoring/StandardAtomWriter.h"
#include "tools/common/OutputFile.h"
#include "tools/common/PathParts.h"
#include "tools/common/SafeText.h"
#include "tools/tarnmake/DemoManifest.h"
#include "tools/tarnmake/HeaderEdits.h"
#include "tools/tarnmake/InputFile.h"
#include "tools/tarnmake/Manifest.h"
#include "tools/tarnmake/ManifestJson.h"
#include "tools/tarnmake/MediaFile.h"
#include "tools/tarnmake/MediaWriter.h"
#include "tools/tarnmake/Validation.h"

#ifndef TARN_VERSION
// A fallback for builds that define no version; it has to stay a string literal, since the
// --version text joins it to "tarnmake " by literal concatenation.
#define TARN_VERSION "0.1.0"
#endif

namespace {

constexpr uint64_t kMaxManifest = uint64_t{1} << 30;

// An error for standard error: what it quotes of a file (a path, an atom type) cannot drive the
// terminal.
int Fail(const std::string& message) {
    std::cerr << "tarnmake: " << tarntools::EscapeForTerminal(message) << "\n";
    return 1;
}

// What the command line asks.
struct CommandLine {
    std::string manifestPath;
    std::string output;
    std::string mediaPath;
    bool demo = false;
    bool printDemo = false;
    bool faststart = false;
    bool inPlace = false;
    bool force = false;
    bool strict = false;

    bool HasMedia() const { return !mediaPath.empty(); }
    // What the run writes: the media file itself when it is edited in place.
    const std::string& Target() const { return inPlace ? mediaPath : output; }
    // How messages name the manifest.
    std::string ManifestName() const { return demo ? "demo manifest" : manifestPath; }
};

// The options into `args`; an exit status when the run ends here (--help, --version, a parse
// error).
std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine* args) {
    CLI::App app{"tarnmake: writes a Tarn file from a JSON manifest (see man tarnmake)"};
    app.add_option("manifest", args->manifestPath, "the manifest (JSON)");
    app.add_option("-o,--output", args->output, "the Tarn file to write; - for standard output");
    app.add_option("--media", args->mediaPath,
                   "an MP4 or QuickTime movie whose media the file holds");
    app.add_flag("--faststart", args->faststart, "with --media: put the moov before the media");
    app.add_flag("--in-place", args->inPlace, "with --media: replace the media file itself");
    app.add_flag("--force", args->force, "replace an existing output file");
    // -f was --force's short form; it is to mean --format, as in tarnprobe.
    bool deprecatedForce = false;
    app.add_flag("-f", deprecatedForce)->group("");
    app.add_flag("--strict", args->strict, "treat the warnings of the check as errors");
    app.add_flag("--demo", args->demo, "write the bundled demo file");
    app.add_flag("--print-demo-manifest", args->printDemo, "print the demo's manifest and stop");
    app.set_version_flag("--version", "tarnmake " TARN_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "tarnmake: " << e.what() << "\nRun with --help for more information.\n";
        return 2;
    }
    if (deprecatedForce) {
        std::cerr << "tarnmake: -f is deprecated and will go: use --force\n";
        args->force = true;
    }
    return std::nullopt;
}

// A manifest or --demo; an output or --in-place; --media for the options that need it.
bool FitsAUsage(const CommandLine& args) {
    const bool oneManifest = args.demo == args.manifestPath.empty();
    const bool oneOutput = args.output.empty() == args.inPlace;
    const bool mediaWhereNeeded = args.HasMedia() || (!args.inPlace && !args.faststart);
    return oneManifest && oneOutput && mediaWhereNeeded;
}

int Usage() {
    std::cerr << "tarnmake: usage: tarnmake MANIFEST.json -o OUT.tarn\n"
                 "       tarnmake MANIFEST.json --media IN.mp4 [--faststart] -o OUT.tarn\n"
                 "       tarnmake MANIFEST.json --media FILE --in-place\n"
                 "       tarnmake --demo -o OUT.tarn\n";
    return 2;
}

// The manifest a run describes, and the directory the files it names are read from.
struct ManifestInput {
    nlohmann::json json;
    std::string baseDir = ".";
};

// The demo's manifest, or the manifest file's (which the output must not replace: its identity
// joins `rules`). False with a message for Fail.
bool ReadManifest(const CommandLine& args, ManifestInput* manifest, tarntools::OutputRules* rules,
                  std::string* error) {
    try {
        if (args.demo) {
            manifest->json = nlohmann::json::parse(tarnmake::kDemoManifest);
            return true;
        }
        tarnmake::InputFile in;
        std::vector<uint8_t> bytes;
        if (!in.Open(args.manifestPath, error) ||
            !tarnmake::ReadWholeFile(args.manifestPath, kMaxManifest, &bytes, error)) {
            *error = "cannot read " + args.manifestPath + ": " + *error;
            return false;
        }
        rules->inputs.push_back({in.Info().st_dev, in.Info().st_ino});
        if (!tarnmake::LoadManifestJson(bytes, &manifest->json, error)) {
            *error = args.manifestPath + ": " + *error;
            return false;
        }
        manifest->baseDir = tarntools::DirectoryOf(args.manifestPath);
        return true;
    } catch (const nlohmann::json::parse_error& e) {
        *error = args.ManifestName() + ": not valid JSON: " + tarnmake::JsonProblem(e);
        return false;
    }
}

// The --media file, which the output replaces only as an in-place edit.
bool ReadMedia(const CommandLine& args, tarnmake::MediaFile* media, tarntools::OutputRules* rules,
               std::string* error) {
    if (!tarnmake::OpenMedia(args.mediaPath, media, error)) {
        *error = args.mediaPath + ": " + *error;
        return false;
    }
    rules->inputs.push_back({media->file.Info().st_dev, media->file.Info().st_ino});
    rules->edited = rules->inputs.back();
    return true;
}

// The file the manifest describes; over media, with the edits of the media's headers made.
bool Plan(const CommandLine& args, const ManifestInput& manifest, tarnmake::MediaFile* media,
          tarnmake::ManifestPlan* plan, std::string* error) {
    try {
        *plan = tarnmake::PlanFromManifest(manifest.json, manifest.baseDir,
                                           args.HasMedia() ? media : nullptr);
    } catch (const std::exception& e) {
        *error = args.ManifestName() + ": " + e.what();
        return false;
    }
    if (args.HasMedia() && !plan->headers.empty() &&
        !tarnmake::ApplyHeaderEdits(plan->headers, &media->moovTree, error)) {
        *error = args.mediaPath + ": " + *error;
        return false;
    }
    return true;
}

// The artworks move from the plan: they are held once.
tarnmake::TarnAtoms AtomsOverMedia(tarnmake::ManifestPlan&& plan,
                                   const tarnmake::MediaFile& media) {
    tarnmake::TarnAtoms atoms;
    atoms.prof = plan.profileGiven ? plan.file.prof : tarnmake::DerivedProfile(media);
    atoms.movie = plan.file.movie.usmt;
    for (const TARN::TrackSpec& track : plan.file.movie.tracks) {
        if (track.usmt) atoms.tracks[track.trackId] = *track.usmt;
    }
    if (plan.file.mtsd) atoms.artworks = std::move(*plan.file.mtsd);
    return atoms;
}

// The file's bytes into `out`, which holds them until they are committed. The plan is spent
// (and the media's moov let go) as it is written: one copy of the file is held at a time.
bool WriteFile(const CommandLine& args, tarnmake::ManifestPlan&& plan, tarnmake::MediaFile* media,
               tarntools::OutputFile* out, std::string* error) {
    if (args.HasMedia()) {
        if (!tarnmake::WriteOverMedia(*media, AtomsOverMedia(std::move(plan), *media),
                                      args.faststart, out, error)) {
            return false;
        }
        media->moovTree.Clear();  // the check reads the written moov: one moov held at a time
        return true;
    }
    const TARN::TarnWriter bytes = TARN::TarnFileBytes(plan.file);
    plan = {};
    return out->Write(bytes.Data().data(), bytes.Size(), error);
}

// The manifest's warnings, what it does not carry and what the check of the written file finds,
// in that order.
std::vector<std::string> Findings(const CommandLine& args,
                                  const std::vector<std::string>& manifestWarnings,
                                  const std::vector<std::string>& notCarried,
                                  const std::string& written) {
    std::vector<std::string> warnings;
    for (const std::string& what : manifestWarnings)
        warnings.push_back(args.ManifestName() + ": " + what);
    for (const std::string& what : notCarried) {
        warnings.push_back("the manifest does not carry this of the file it was made from: " +
                           what);
    }
    for (std::string& warning :
         tarnmake::ValidateWritten(written, args.HasMedia() ? args.mediaPath : "IN")) {
        warnings.push_back(std::move(warning));
    }
    return warnings;
}

// Prints the findings; false (nothing is to be committed) when --strict makes them errors.
bool Report(const CommandLine& args, const std::vector<std::string>& findings, std::string* error) {
    for (const std::string& warning : findings) {
        std::cerr << "tarnmake: " << (args.strict ? "error" : "warning") << ": " << warning << "\n";
    }
    if (args.strict && !findings.empty()) {
        *error = "--strict: nothing written (" + std::to_string(findings.size()) +
                 (findings.size() == 1 ? " problem)" : " problems)");
        return false;
    }
    return true;
}

// Writes the planned file under a temporary name, checks it, and only then gives it its name.
bool WriteAtomically(const CommandLine& args, const tarntools::OutputRules& rules,
                     tarnmake::ManifestPlan&& plan, tarnmake::MediaFile* media,
                     std::string* error) {
    const std::vector<std::string> notCarried = std::move(plan.notCarried);
    const std::vector<std::string> manifestWarnings = std::move(plan.warnings);
    tarntools::OutputFile out;
    if (!out.Open(args.Target(), rules, error)) return false;
    for (const std::string& warning : out.Warnings()) {
        std::cerr << "tarnmake: warning: " << warning << "\n";
    }
    if (!WriteFile(args, std::move(plan), media, &out, error) || !out.Finish(error)) return false;
    // The demo's flaws are its lesson (an icon too small to pick, a hidden track): no check.
    if (!args.demo &&
        !Report(args, Findings(args, manifestWarnings, notCarried, out.TemporaryPath()), error)) {
        return false;
    }
    return out.Commit(error);
}

// Reads the inputs, plans the file and writes it; an exit status.
int Run(const CommandLine& args) {
    tarntools::OutputRules rules;
    rules.replace = args.force;
    rules.inPlace = args.inPlace;
    rules.inputHint = " (--in-place edits the media file)";
    ManifestInput manifest;
    tarnmake::MediaFile media;
    tarnmake::ManifestPlan plan;
    std::string error;
    if (!ReadManifest(args, &manifest, &rules, &error) ||
        (args.HasMedia() && !ReadMedia(args, &media, &rules, &error)) ||
        !Plan(args, manifest, &media, &plan, &error) ||
        !WriteAtomically(args, rules, std::move(plan), &media, &error)) {
        return Fail(error);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine args;
    if (const std::optional<int> status = ParseCommandLine(argc, argv, &args)) return *status;
    if (args.printDemo) {
        std::cout << tarnmake::kDemoManifest;
        return 0;
    }
    if (!FitsAUsage(args)) return Usage();
    tarntools::InstallInterruptCleanup();
    return Run(args);
}
