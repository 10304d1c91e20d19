// tarnmake: writes a Tarn file from a JSON manifest, alone or over a user's own media.
#include <CLI/CLI.hpp>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "authoring/StandardAtomWriter.h"
#include "tools/common/OutputFile.h"
#include "tools/common/PathParts.h"
#include "tools/common/SafeText.h"
#include "tools/tarnmake/DemoManifest.h"
#include "tools/tarnmake/HeaderEdits.h"
#include "tools/tarnmake/InputFile.h"
#include "tools/tarnmake/Manifest.h"
#include "tools/tarnmake/MediaFile.h"
#include "tools/tarnmake/MediaWriter.h"
#include "tools/tarnmake/Validation.h"

#ifndef TARN_VERSION
#define TARN_VERSION "0.1.0"
#endif

namespace {

constexpr uint64_t kMaxManifest = uint64_t{1} << 30;

// The parser's message without its "[json.exception.parse_error.101] parse error" prefix.
std::string JsonProblem(const nlohmann::json::parse_error& error) {
    const std::string text = error.what();
    const size_t at = text.find(" at ");
    return at == std::string::npos ? text : text.substr(at + 1);
}

// An error for standard error: what it quotes of a file (a path, an atom type) cannot drive the
// terminal.
int Fail(const std::string& message) {
    std::cerr << "tarnmake: " << tarntools::EscapeForTerminal(message) << "\n";
    return 1;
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

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"tarnmake: writes a Tarn file from a JSON manifest (see man tarnmake)"};
    std::string manifestPath;
    std::string output;
    std::string mediaPath;
    bool demo = false;
    bool printDemo = false;
    bool faststart = false;
    bool inPlace = false;
    bool force = false;
    bool strict = false;
    app.add_option("manifest", manifestPath, "the manifest (JSON)");
    app.add_option("-o,--output", output, "the Tarn file to write; - for standard output");
    app.add_option("--media", mediaPath, "an MP4 or QuickTime movie whose media the file holds");
    app.add_flag("--faststart", faststart, "with --media: put the moov before the media");
    app.add_flag("--in-place", inPlace, "with --media: replace the media file itself");
    app.add_flag("--force", force, "replace an existing output file");
    // -f was --force's short form; it is to mean --format, as in tarnprobe.
    bool deprecatedForce = false;
    app.add_flag("-f", deprecatedForce)->group("");
    app.add_flag("--strict", strict, "treat the warnings of the check as errors");
    app.add_flag("--demo", demo, "write the bundled demo file");
    app.add_flag("--print-demo-manifest", printDemo, "print the demo's manifest and stop");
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
        force = true;
    }
    if (printDemo) {
        std::cout << tarnmake::kDemoManifest;
        return 0;
    }
    const bool hasMedia = !mediaPath.empty();
    if (demo == !manifestPath.empty() || output.empty() == !inPlace || (inPlace && !hasMedia) ||
        (faststart && !hasMedia)) {
        std::cerr << "tarnmake: usage: tarnmake MANIFEST.json -o OUT.tarn\n"
                     "       tarnmake MANIFEST.json --media IN.mp4 [--faststart] -o OUT.tarn\n"
                     "       tarnmake MANIFEST.json --media FILE --in-place\n"
                     "       tarnmake --demo -o OUT.tarn\n";
        return 2;
    }
    tarntools::InstallInterruptCleanup();

    tarntools::OutputRules outputOptions;
    outputOptions.replace = force;
    outputOptions.inPlace = inPlace;
    outputOptions.inputHint = " (--in-place edits the media file)";
    nlohmann::json manifest;
    std::string baseDir = ".";
    const std::string manifestName = demo ? "demo manifest" : manifestPath;
    try {
        if (demo) {
            manifest = nlohmann::json::parse(tarnmake::kDemoManifest);
        } else {
            tarnmake::InputFile in;
            std::vector<uint8_t> bytes;
            std::string error;
            if (!in.Open(manifestPath, &error)) {
                return Fail("cannot read " + manifestPath + ": " + error);
            }
            if (!tarnmake::ReadWholeFile(manifestPath, kMaxManifest, &bytes, &error)) {
                return Fail("cannot read " + manifestPath + ": " + error);
            }
            outputOptions.inputs.push_back({in.Info().st_dev, in.Info().st_ino});
            if (!tarnmake::LoadManifestJson(bytes, &manifest, &error)) {
                return Fail(manifestPath + ": " + error);
            }
            baseDir = tarntools::DirectoryOf(manifestPath);
        }
    } catch (const nlohmann::json::parse_error& e) {
        return Fail(manifestName + ": not valid JSON: " + JsonProblem(e));
    }

    tarnmake::MediaFile media;
    if (hasMedia) {
        std::string error;
        if (!tarnmake::OpenMedia(mediaPath, &media, &error)) return Fail(mediaPath + ": " + error);
        outputOptions.inputs.push_back({media.file.Info().st_dev, media.file.Info().st_ino});
        outputOptions.edited = outputOptions.inputs.back();
    }
    tarnmake::ManifestPlan plan;
    try {
        plan = tarnmake::PlanFromManifest(manifest, baseDir, hasMedia ? &media : nullptr);
    } catch (const std::exception& e) {
        return Fail(manifestName + ": " + e.what());
    }

    if (hasMedia && !plan.headers.empty()) {
        std::string error;
        if (!tarnmake::ApplyHeaderEdits(plan.headers, &media.moovTree, &error)) {
            return Fail(mediaPath + ": " + error);
        }
    }
    const std::vector<std::string> notCarried = plan.notCarried;
    const std::vector<std::string> manifestWarnings = plan.warnings;
    const std::string target = inPlace ? mediaPath : output;
    tarntools::OutputFile out;
    std::string error;
    if (!out.Open(target, outputOptions, &error)) return Fail(error);
    for (const std::string& warning : out.Warnings()) {
        std::cerr << "tarnmake: warning: " << warning << "\n";
    }
    if (hasMedia) {
        if (!tarnmake::WriteOverMedia(media, AtomsOverMedia(std::move(plan), media), faststart,
                                      &out, &error)) {
            return Fail(error);
        }
        media.moovTree.Clear();  // the check reads the written moov: one moov held at a time
    } else {
        const TARN::TarnWriter bytes = TARN::TarnFileBytes(plan.file);
        plan = {};
        if (!out.Write(bytes.Data().data(), bytes.Size(), &error)) return Fail(error);
    }
    if (!out.Finish(&error)) return Fail(error);

    // The demo's flaws are its lesson (an icon too small to pick, a hidden track): no check.
    if (!demo) {
        std::vector<std::string> warnings;
        for (const std::string& what : manifestWarnings)
            warnings.push_back(manifestName + ": " + what);
        for (const std::string& what : notCarried) {
            warnings.push_back("the manifest does not carry this of the file it was made from: " +
                               what);
        }
        for (std::string& warning :
             tarnmake::ValidateWritten(out.TemporaryPath(), hasMedia ? mediaPath : "IN")) {
            warnings.push_back(std::move(warning));
        }
        for (const std::string& warning : warnings) {
            std::cerr << "tarnmake: " << (strict ? "error" : "warning") << ": " << warning << "\n";
        }
        if (strict && !warnings.empty()) {
            return Fail("--strict: nothing written (" + std::to_string(warnings.size()) +
                        (warnings.size() == 1 ? " problem)" : " problems)"));
        }
    }
    if (!out.Commit(&error)) return Fail(error);
    return 0;
}
