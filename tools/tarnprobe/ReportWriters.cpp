/*
 * Turns reports into output text in a format picked by name. One table pairs each format name with
 * a maker; ReportFormats reads its names and MakeReportWriter looks a name up in it, so the list
 * and the lookup cannot disagree. A writer holds at most its own copy of the settings, and its
 * const Render builds the text in locals, so calls share no changing state. What has to stand
 * around or between reports comes from Begin, Between and End, which the caller must place in that
 * order.
 */
#include "tools/tarnprobe/ReportWriters.h"

#include <functional>
#include <utility>

#include "tools/common/SafeText.h"
#include "tools/tarnprobe/ManifestReport.h"
#include "tools/tarnprobe/TextReport.h"

namespace tarnprobe {

namespace {

using Json = nlohmann::ordered_json;

class TextWriter : public ReportWriter {
  public:
    std::string Render(const Json& report) const override { return RenderText(report); }
    // RenderText ends its last line itself, so this newline shows as an empty line between two
    // reports.
    std::string Between() const override { return "\n"; }
};

// One array of reports.
class JsonWriter : public ReportWriter {
  public:
    // The line breaks sit in front of each report, so two reports give "[", newline, report, ",",
    // newline, report, newline, "]". With no report End(false) leaves out its break and the output
    // is "[]".
    std::string Begin() const override { return "["; }
    std::string Render(const Json& report) const override { return "\n" + DumpJson(report, 2); }
    std::string Between() const override { return ","; }
    std::string End(bool any) const override { return any ? "\n]\n" : "]\n"; }
};

// One report per line.
class JsonLinesWriter : public ReportWriter {
  public:
    // A negative indent keeps the JSON on one line, and JSON escapes line breaks inside strings,
    // so the newline added here is the only one.
    std::string Render(const Json& report) const override { return DumpJson(report, -1) + "\n"; }
};

// The value of each key asked for, one per line, as `grep -H` prints: "FILE:value".
class KeyLinesWriter : public ReportWriter {
  public:
    explicit KeyLinesWriter(const WriterSettings& settings) : mSettings(settings) {}
    // Each key gets its line even when the report lacks it or its value is no string; that line is
    // then empty after the prefix, so the n-th line still belongs to the n-th key.
    std::string Render(const Json& report) const override {
        std::string prefix;
        if (mSettings.withFileName) {
            prefix = tarntools::EscapeForTerminal(report.value("file", std::string())) + ":";
        }
        std::string out;
        for (const KeyName& key : mSettings.keys) {
            out += prefix;
            const Json* value = ValueOf(report, key.name);
            if (value != nullptr && value->is_string()) {
                out += tarntools::EscapeForTerminal(value->get<std::string>());
            }
            out += "\n";
        }
        return out;
    }

    // Shared with CsvWriter. The pointer leads into `report` and lasts only as long as it; a
    // report without a "keys" object gives null.
    static const Json* ValueOf(const Json& report, const std::string& key) {
        const auto keys = report.find("keys");
        if (keys == report.end() || !keys->is_object()) return nullptr;
        const auto value = keys->find(key);
        return value != keys->end() ? &*value : nullptr;
    }

  private:
    WriterSettings mSettings;
};

// One row per file, RFC 4180: fields quoted when they hold a comma, a quote or a line break,
// quotes doubled, rows ended by CRLF, text in UTF-8.
class CsvWriter : public ReportWriter {
  public:
    explicit CsvWriter(const WriterSettings& settings) : mSettings(settings) {}
    // The columns here and the fields in Render must keep the same order: five fixed ones, then
    // the keys as the settings list them.
    std::string Begin() const override {
        std::vector<std::string> header{"file", "accepted", "result_code", "result_name", "error"};
        for (const KeyName& key : mSettings.keys) header.push_back(key.name);
        return Row(header);
    }
    std::string Render(const Json& report) const override {
        std::vector<std::string> row;
        row.push_back(Text(report.value("file", Json(nullptr))));
        row.push_back(Text(report.value("accepted", Json(nullptr))));
        // Without a "result" the empty object makes code and name fall back to null, which become
        // empty fields, so the row keeps its width.
        const Json result = report.value("result", Json::object());
        row.push_back(Text(result.value("code", Json(nullptr))));
        row.push_back(Text(result.value("name", Json(nullptr))));
        row.push_back(Text(report.value("error", Json(nullptr))));
        for (const KeyName& key : mSettings.keys) {
            const Json* value = KeyLinesWriter::ValueOf(report, key.name);
            row.push_back(value != nullptr ? Text(*value) : "");
        }
        return Row(row);
    }

  private:
    // Values other than null, strings and booleans are written as compact JSON; commas or quotes
    // in that JSON are left for Row to quote.
    static std::string Text(const Json& value) {
        if (value.is_null()) return "";
        if (value.is_string()) return tarntools::ValidUtf8(value.get<std::string>());
        if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
        return DumpJson(value, -1);
    }
    static std::string Row(const std::vector<std::string>& fields) {
        std::string out;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) out.push_back(',');
            const std::string& field = fields[i];
            // Only fields that need it are quoted: a,"b" becomes "a,""b""", while a plain word
            // goes out unchanged.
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

// The report as a manifest tarnmake accepts (tools/tarnprobe/ManifestReport.h).
class ManifestWriter : public ReportWriter {
  public:
    std::string Render(const Json& report) const override {
        return DumpJson(ManifestOf(report, report.value("file", std::string())), 2) + "\n";
    }
};

using Maker = std::function<std::unique_ptr<ReportWriter>(const WriterSettings&)>;

// Every format: a new one is a row here and a writer above (or in a file of its own).
const std::vector<std::pair<std::string, Maker>>& Formats() {
    // Built on the first call and kept for the whole run; C++ makes that first initialisation safe
    // between threads.
    static const std::vector<std::pair<std::string, Maker>> kFormats = {
        {"text",
         [](const WriterSettings& s) -> std::unique_ptr<ReportWriter> {
             // Only the text format changes its writer when single keys are asked for; csv takes
             // its columns from the settings either way.
             if (s.keysOnly) return std::make_unique<KeyLinesWriter>(s);
             return std::make_unique<TextWriter>();
         }},
        {"json", [](const WriterSettings&) { return std::make_unique<JsonWriter>(); }},
        {"jsonl", [](const WriterSettings&) { return std::make_unique<JsonLinesWriter>(); }},
        {"csv", [](const WriterSettings& s) { return std::make_unique<CsvWriter>(s); }},
        {"manifest", [](const WriterSettings&) { return std::make_unique<ManifestWriter>(); }},
    };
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

std::string DumpJson(const Json& report, int indent) {
    return report.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tarnprobe
