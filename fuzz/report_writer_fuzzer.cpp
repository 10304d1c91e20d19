// libFuzzer target: tarnprobe's reports of a file given as bytes, through every report writer.
// Each output must hold for any file: JSON that parses back (and, for the reports written as
// they go, is the text nlohmann::json writes of what it parsed), text with no raw control
// character, CSV rows whose quotes pair up. The first bytes of the input also stand in for the
// file's name, which may be anything a file system allows.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "retriever/TarnHostHooks.h"
#include "tools/tarnprobe/Probe.h"
#include "tools/tarnprobe/ProbeLog.h"
#include "tools/tarnprobe/ReportWriters.h"

namespace {

std::string gPath;

void Fail(const char* what, const std::string& output) {
    std::fprintf(stderr, "report writer fault: %s\n%s\n", what, output.c_str());
    std::abort();
}

void CheckJson(const std::string& text) {
    if (nlohmann::json::parse(text, nullptr, false).is_discarded()) Fail("invalid JSON", text);
}

// `text` is JSON laid out as nlohmann::json lays out the values it holds, with `indent`.
void CheckLaidOutAsParsed(const std::string& text, int indent) {
    const auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (parsed.is_discarded()) Fail("invalid JSON", text);
    if (parsed.dump(indent) != text) Fail("JSON laid out otherwise than dump()", text);
}

void CheckTerminalText(const std::string& text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n') || byte == 0x7F) Fail("raw control character", text);
    }
}

void CheckCsv(const std::string& text) {
    // Outside quotes a row ends at CRLF; quotes inside a quoted field come doubled.
    size_t quotes = 0;
    for (char c : text) quotes += c == '"';
    if (quotes % 2 != 0 || text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) {
        Fail("CSV row", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char path[] = "/tmp/report-writer-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) std::abort();
    close(fd);
    gPath = path;
    std::atexit([] { unlink(gPath.c_str()); });
    tarnprobe::InstallLogSink();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(gPath.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    tarnprobe::ProbeOptions options;
    options.logPriority = 0;  // every log line, whatever it holds
    options.forManifest = true;
    tarnprobe::ProbeResult result = tarnprobe::ProbeFile(gPath, options);
    result.report.file = std::string(reinterpret_cast<const char*>(data), size < 24 ? size : 24);

    tarnprobe::WriterSettings settings;
    settings.keys = tarnprobe::StandardKeys();
    for (const std::string& format : tarnprobe::ReportFormats()) {
        for (const bool keysOnly : {false, true}) {
            settings.keysOnly = keysOnly;
            settings.withFileName = keysOnly;
            settings.severalFiles = keysOnly;
            const auto writer = tarnprobe::MakeReportWriter(format, settings);
            const std::string one = writer->Render(result.report);
            const std::string all =
                writer->Begin() + one + writer->Between() + one + writer->End(true);
            if (format == "json") {
                CheckJson(all);
                CheckLaidOutAsParsed(one.substr(1), 2);  // after the newline that opens it
            } else if (format == "manifest" && keysOnly) {
                CheckJson(all);
            } else if (format == "manifest") {
                CheckJson(one);
            } else if (format == "jsonl") {
                CheckLaidOutAsParsed(one.substr(0, one.size() - 1), -1);
            } else if (format == "text") {
                CheckTerminalText(all);
            } else if (format == "csv") {
                CheckCsv(one);
            }
        }
    }
    return 0;
}
