#include "tools/tarnprobe/ReportWriters.h"

#include <utility>

#include "tools/common/SafeText.h"
#include "tools/tarnprobe/JsonReport.h"
#include "tools/tarnprobe/ManifestReport.h"
#include "tools/tarnprobe/TextReport.h"

namespace tarnprobe {

namespace {

// Room for a typical JSON report, so that its text grows without copies.
constexpr size_t kReportBytes = 4096;

class TextWriter : public ReportWriter {
  public:
    std::string Render(const Report& report) const override { return RenderText(report); }
    std::string Between() const override { return "\n"; }
};

// One array of reports.
class JsonWriter : public ReportWriter {
  public:
    std::string Begin() const override { return "["; }
    std::string Render(const Report& report) const override {
        std::string out = "\n";
        out.reserve(kReportBytes);
        AppendReportJson(report, 2, &out);
        return out;
    }
    std::string Between() const override { return ","; }
    std::string End(bool any) const override { return any ? "\n]\n" : "]\n"; }
};

// One report per line.
class JsonLinesWriter : public ReportWriter {
  public:
    std::string Render(const Report& report) const override {
        std::string out;
        out.reserve(kReportBytes);
        AppendReportJson(report, -1, &out);
        out.push_back('\n');
        return out;
    }
};

// The value of each key asked for, one per line, as `grep -H` prints: "FILE:value".
class KeyLinesWriter : public ReportWriter {
  public:
    explicit KeyLinesWriter(const WriterSettings& settings) : mSettings(settings) {}
    std::string Render(const Report& report) const override {
        std::string prefix;
        if (mSettings.withFileName) prefix = tarntools::EscapeForTerminal(report.file) + ":";
        std::string out;
        for (const KeyName& key : mSettings.keys) {
            out += prefix;
            if (const std::string* value = ValueOf(report, key.name)) {
                out += tarntools::EscapeForTerminal(*value);
            }
            out += "\n";
        }
        return out;
    }

    // The key's text, or null when the report has none.
    static const std::string* ValueOf(const Report& report, const std::string& name) {
        for (const auto& [key, value] : report.keys) {
            if (key.name == name) return value ? &*value : nullptr;
        }
        return nullptr;
    }

  private:
    WriterSettings mSettings;
};

// One row per file, RFC 4180: fields quoted when they hold a comma, a quote or a line break,
// quotes doubled, rows ended by CRLF, text in UTF-8.
class CsvWriter : public ReportWriter {
  public:
    explicit CsvWriter(const WriterSettings& settings) : mSettings(settings) {}
    std::string Begin() const override {
        std::vector<std::string> header{"file", "accepted", "result_code", "result_name", "error"};
        for (const KeyName& key : mSettings.keys) header.push_back(key.name);
        return Row(header);
    }
    std::string Render(const Report& report) const override {
        std::vector<std::string> row;
        row.push_back(tarntools::ValidUtf8(report.file));
        row.push_back(report.accepted ? "true" : "false");
        const bool coded = report.result && report.result->code;
        row.push_back(coded ? std::to_string(*report.result->code) : "");
        row.push_back(report.result ? tarntools::ValidUtf8(report.result->name) : "");
        row.push_back(tarntools::ValidUtf8(report.error));
        for (const KeyName& key : mSettings.keys) {
            const std::string* value = KeyLinesWriter::ValueOf(report, key.name);
            row.push_back(value != nullptr ? tarntools::ValidUtf8(*value) : "");
        }
        return Row(row);
    }

  private:
    static std::string Row(const std::vector<std::string>& fields) {
        std::string out;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) out.push_back(',');
            const std::string& field = fields[i];
            if (field.find_first_of(",\"\r\n") == std::string::npos) {
                out += field;
                continue;
            }
            out.push_back('"');
            for (char c : field) {
                if (c == '"') out.push_back('"');
                out.push_back(c);
            }
            out.push_back('"');
        }
        return out + "\r\n";
    }

    WriterSettings mSettings;
};

// The report as a manifest tarnmake accepts (tools/tarnprobe/ManifestReport.h): one object
// for one file, an array of them for several.
class ManifestWriter : public ReportWriter {
  public:
    explicit ManifestWriter(bool several) : mSeveral(several) {}
    std::string Begin() const override { return mSeveral ? "[" : ""; }
    std::string Render(const Report& report) const override {
        const std::string manifest = DumpJson(ManifestOf(report), 2);
        if (!mSeveral) return manifest + "\n";
        // Indented as an element of the array.
        std::string indented = "\n  ";
        for (char c : manifest) {
            indented.push_back(c);
            if (c == '\n') indented += "  ";
        }
        return indented;
    }
    std::string Between() const override { return mSeveral ? "," : ""; }
    std::string End(bool any) const override { return mSeveral ? (any ? "\n]\n" : "]\n") : ""; }

  private:
    bool mSeveral;
};

// The writer of each format, named after the format.
namespace writer_of {

std::unique_ptr<ReportWriter> text(const WriterSettings& s) {
    if (s.keysOnly) return std::make_unique<KeyLinesWriter>(s);
    return std::make_unique<TextWriter>();
}
std::unique_ptr<ReportWriter> json(const WriterSettings&) { return std::make_unique<JsonWriter>(); }
std::unique_ptr<ReportWriter> jsonl(const WriterSettings&) {
    return std::make_unique<JsonLinesWriter>();
}
std::unique_ptr<ReportWriter> csv(const WriterSettings& s) {
    return std::make_unique<CsvWriter>(s);
}
std::unique_ptr<ReportWriter> manifest(const WriterSettings& s) {
    return std::make_unique<ManifestWriter>(s.severalFiles);
}

}  // namespace writer_of

using Maker = std::unique_ptr<ReportWriter> (*)(const WriterSettings&);

// Every format: a new one is a name in TARNPROBE_REPORT_FORMATS (ReportWriters.h) and its writer
// above (or in a file of its own).
const std::vector<std::pair<std::string, Maker>>& Formats() {
#define TARNPROBE_FORMAT_ROW(name) {#name, writer_of::name},
    static const std::vector<std::pair<std::string, Maker>> kFormats = {
        TARNPROBE_REPORT_FORMATS(TARNPROBE_FORMAT_ROW)};
#undef TARNPROBE_FORMAT_ROW
    return kFormats;
}

}  // namespace

const std::vector<std::string>& ReportFormats() {
    // Copied once from the table in its order, so a new row there shows up here without another
    // edit.
    static const std::vector<std::string> kNames = [] {
        std::vector<std::string> names;
        for (const auto& format : Formats()) names.push_back(format.first);
        return names;
    }();
    return kNames;
}

std::unique_ptr<ReportWriter> MakeReportWriter(const std::string& format,
                                               const WriterSettings& settings) {
    for (const auto& entry : Formats()) {
        // The match is exact and case-sensitive: "json" is found, "JSON" ends in null.
        if (entry.first == format) return entry.second(settings);
    }
    return nullptr;
}

}  // namespace tarnprobe
