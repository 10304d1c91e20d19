// tarnmake: writes a Tarn file from a JSON manifest.
#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "authoring/StandardAtomWriter.h"
#include "tools/tarnmake/DemoManifest.h"
#include "tools/tarnmake/Manifest.h"

#ifndef TARN_VERSION
#define TARN_VERSION "0.1.0"
#endif

namespace {

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The parser's message without its "[json.exception.parse_error.101] parse error" prefix.
std::string JsonProblem(const nlohmann::json::parse_error& error) {
    const std::string text = error.what();
    const size_t at = text.find(" at ");
    return at == std::string::npos ? text : text.substr(at + 1);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"tarnmake: writes a Tarn file from a JSON manifest (see docs/manifest.md)"};
    std::string manifestPath;
    std::string output;
    bool demo = false;
    bool printDemo = false;
    app.add_option("manifest", manifestPath, "the manifest (JSON)");
    app.add_option("-o,--output", output, "the Tarn file to write");
    app.add_flag("--demo", demo, "write the bundled demo file");
    app.add_flag("--print-demo-manifest", printDemo, "print the demo's manifest and stop");
    app.set_version_flag("--version", "tarnmake " TARN_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }
    if (printDemo) {
        std::cout << tarnmake::kDemoManifest;
        return 0;
    }
    if (demo == !manifestPath.empty() || output.empty()) {
        std::cerr << "usage: tarnmake MANIFEST.json -o OUT.tarn | tarnmake --demo -o OUT.tarn\n";
        return 2;
    }

    nlohmann::json manifest;
    std::string baseDir = ".";
    try {
        if (demo) {
            manifest = nlohmann::json::parse(tarnmake::kDemoManifest);
        } else {
            std::ifstream in(manifestPath);
            if (!in) {
                std::cerr << "tarnmake: cannot read " << manifestPath << "\n";
                return 1;
            }
            manifest = nlohmann::json::parse(in);
            baseDir = DirectoryOf(manifestPath);
        }
    } catch (const nlohmann::json::parse_error& e) {
        std::cerr << "tarnmake: " << (demo ? "demo manifest" : manifestPath)
                  << ": not valid JSON: " << JsonProblem(e) << "\n";
        return 1;
    }

    TARN::TarnFileSpec plan;
    try {
        plan = tarnmake::SpecFromManifest(manifest, baseDir);
    } catch (const std::exception& e) {
        std::cerr << "tarnmake: " << (demo ? "demo manifest" : manifestPath) << ": " << e.what()
                  << "\n";
        return 1;
    }
    if (!TARN::TarnFileBytes(plan).WriteFile(output)) {
        std::cerr << "tarnmake: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}
