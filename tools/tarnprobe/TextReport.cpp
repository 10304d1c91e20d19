/*
 * Lays a JSON report out as titled sections in a fixed order, leaving out the parts the report
 * does not hold. RenderText walks the report and feeds name and value pairs to Section objects,
 * which hold their rows back until they are destroyed. The scopes in RenderText therefore decide
 * the order of the output: a section must end before the next one starts. Fields read with [] and
 * no earlier check must be present, because the const operator[] does not cope with a missing key.
 */
#include "tools/tarnprobe/TextReport.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "tools/common/SafeText.h"

namespace tarnprobe {

namespace {

using Json = nlohmann::ordered_json;

// A value as text; strings from the file or the command line are escaped for the terminal.
std::string Plain(const Json& value) {
    // Null shows as a dash, so a field without a value still has its line.
    if (value.is_null()) return "-";
    if (value.is_string()) return tarntools::EscapeForTerminal(value.get<std::string>());
    if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
    return value.dump();
}

// The title goes out on construction but the rows only on destruction, when the longest name is
// known. With "path" and "accepted" the width is 8, so "path" gets four spaces of padding and both
// colons line up. The stream is borrowed and must outlive the section.
class Section {
  public:
    Section(std::ostringstream* out, const std::string& title, int indent = 0)
        : mOut(out), mIndent(indent) {
        // An empty title writes no heading line, only the rows.
        if (!title.empty()) *mOut << std::string(indent, ' ') << title << "\n";
    }
    void Line(const std::string& name, const std::string& value) {
        mRows.emplace_back(name, value);
    }
    ~Section() {
        size_t width = 0;
        for (const auto& row : mRows) width = std::max(width, row.first.size());
        for (const auto& row : mRows) {
            *mOut << std::string(mIndent + 2, ' ') << row.first
                  << std::string(width - row.first.size(), ' ') << " : " << row.second << "\n";
        }
    }

  private:
    std::ostringstream* mOut;
    int mIndent;
    std::vector<std::pair<std::string, std::string>> mRows;
};

// The log's one-letter priorities: V, D, I, W, E, F.
std::string PriorityLetter(int priority) {
    static const char kLetters[] = "VDIWEF";
    // Priority 2 is the first letter and 7 the last, so 4 picks index 2, "I"; a number outside
    // that range gives "?" instead of reading past the letters.
    return priority >= 2 && priority <= 7 ? std::string(1, kLetters[priority - 2]) : "?";
}

// The first form present wins: text in quotes, then hex digits after "0x", and otherwise only the
// kind in parentheses, such as "(artwork)".
std::string RecordValue(const Json& record) {
    if (record.contains("text")) return "\"" + Plain(record["text"]) + "\"";
    if (record.contains("hex")) return "0x" + record["hex"].get<std::string>();
    return "(" + Plain(record.value("kind", Json("none"))) + ")";
}

void Records(std::ostringstream* out, const Json& records, const std::string& title, int indent) {
    // Tested before the Section exists, because its constructor would already print the title.
    // Null counts as nothing to show, just like an empty array.
    if (!records.is_array() || records.empty()) return;
    Section section(out, title, indent);
    for (const Json& r : records) {
        std::ostringstream name;
        // Builds names such as "type 1 #0 eng enc 2"; the encoding part appears only for records
        // that carry one.
        name << "type " << r["type"].get<uint32_t>() << " #" << r["item"].get<size_t>() << " "
             << Plain(r["language"]);
        if (r.contains("encoding")) name << " enc " << r["encoding"].get<unsigned>();
        section.Line(name.str(), RecordValue(r));
    }
}

void Artworks(std::ostringstream* out, const Json& records, const std::string& title) {
    if (!records.is_array() || records.empty()) return;
    Section section(out, title);
    for (const Json& r : records) {
        std::ostringstream value;
        value << "selection flag " << Plain(r["selection_flag"]) << ";";
        // A space before the first artwork and a comma before later ones: "selection flag 0; jpeg
        // 160x120 (5000 bytes), png (300 bytes)".
        const char* separator = " ";
        for (const Json& art : r["artworks"]) {
            value << separator << art["format"].get<std::string>();
            separator = ", ";
            // The width stands for both dimensions: a report that gives it must give the height
            // too.
            if (art.contains("width")) {
                value << " " << art["width"].get<uint32_t>() << "x"
                      << art["height"].get<uint32_t>();
            }
            value << " (" << art["size"].get<uint32_t>() << " bytes)";
        }
        section.Line("#" + std::to_string(r["item"].get<size_t>()) + " " + Plain(r["language"]),
                     value.str());
    }
}

}  // namespace

std::string RenderText(const Json& report) {
    std::ostringstream out;
    {
        // The enclosing braces end this section, and so write its rows, before the "Keys" title
        // goes out.
        Section file(&out, "File");
        file.Line("path", Plain(report["file"]));
        file.Line("accepted", Plain(report["accepted"]));
        if (report.contains("error")) file.Line("error", Plain(report["error"]));
        if (report.contains("result")) {
            const Json& r = report["result"];
            file.Line("result",
                      Plain(r["code"]) + " " + Plain(r["name"]) + ": " + Plain(r["description"]));
        }
    }
    if (report.contains("keys")) {
        Section keys(&out, "Keys");
        // ordered_json iterates in insertion order, so the keys appear in the order the report was
        // filled.
        for (const auto& [name, value] : report["keys"].items()) keys.Line(name, Plain(value));
    }
    if (report.contains("movie")) {
        const Json& movie = report["movie"];
        {
            // In a block of its own for the same reason: without it the movie's rows would come
            // out after all the sections nested below.
            Section section(&out, "Movie");
            section.Line("duration", Plain(movie["duration"]));
            section.Line("timescale", Plain(movie["timescale"]));
            section.Line("creation time", Plain(movie["creation_time"]));
        }
        // The profile may be null, in which case the whole section is left out.
        if (movie["profile"].is_object()) {
            const Json& p = movie["profile"];
            Section section(&out, "Profile");
            section.Line("file profile", Plain(p["fprf"]));
            for (size_t i = 0; i < p["aprfs"].size(); ++i) {
                // The values are printed as a compact JSON array, not field by field.
                section.Line("audio profile #" + std::to_string(i), p["aprfs"][i]["values"].dump());
            }
            for (size_t i = 0; i < p["vprfs"].size(); ++i) {
                const Json& v = p["vprfs"][i];
                section.Line("video profile #" + std::to_string(i),
                             "id " + Plain(v["id"]) + ", " + Plain(v["width"]) + "x" +
                                 Plain(v["height"]) + ", pixel aspect " +
                                 Plain(v["pixel_aspect_ratio"]));
            }
        }
        Records(&out, movie["metadata"], "Metadata", 0);
        // Both tests come before the section is made, so neither null nor an empty list leaves a
        // bare heading.
        if (movie["user_defined_types"].is_array() && !movie["user_defined_types"].empty()) {
            Section section(&out, "User-defined types");
            for (const Json& t : movie["user_defined_types"]) {
                section.Line("type " + Plain(t["type"]) + " " + Plain(t["language"]),
                             Plain(t["description"]));
            }
        }
        if (movie["chapters"].is_object()) {
            Section section(&out, "Chapters");
            const Json& sets = movie["chapters"]["sets"];
            for (size_t i = 0; i < sets.size(); ++i) {
                // Each set takes one line: its two values joined by a slash, then its points as a
                // JSON array.
                section.Line("set #" + std::to_string(i),
                             Plain(sets[i]["value1"]) + "/" + Plain(sets[i]["value2"]) +
                                 ", points " + sets[i]["points"].dump());
            }
        }
        Artworks(&out, movie["icons"], "Icons");
        Artworks(&out, movie["wallpapers"], "Wallpapers");
    }
    if (report.contains("tracks")) {
        for (const Json& t : report["tracks"]) {
            {
                // This section closes before Records runs, so the track's own rows come first and
                // its metadata follows, title indented by two spaces and rows by four.
                Section section(&out, "Track " + Plain(t["index"]));
                section.Line("file track", Plain(t["file_index"]));
                section.Line("type", Plain(t["type"]));
                section.Line("handler", Plain(t["handler"]));
                section.Line("track id", Plain(t["track_id"]));
                section.Line("language", Plain(t["language"]));
                // Optional in a track, unlike the fields above, which are read unchecked.
                if (t.contains("channels")) section.Line("channels", Plain(t["channels"]));
            }
            Records(&out, t["metadata"], "Metadata", 2);
        }
    }
    if (report.contains("default_tracks")) {
        Section section(&out, "Default tracks");
        section.Line("audio", Plain(report["default_tracks"]["audio"]));
        section.Line("graphics", Plain(report["default_tracks"]["graphics"]));
    }
    if (report.contains("problems")) {
        Section section(&out, "Problems");
        // Every row has the name "-", so the problems read as a list of "- : message" lines.
        for (const Json& p : report["problems"]) section.Line("-", Plain(p));
    }
    // The log can be present but empty; it then gets no heading.
    if (report.contains("log") && !report["log"].empty()) {
        Section section(&out, "Log");
        for (const Json& line : report["log"]) {
            // Priority 6 with tag "Foo" gives "E/Foo".
            section.Line(PriorityLetter(line["priority"].get<int>()) + "/" + Plain(line["tag"]),
                         Plain(line["text"]));
        }
    }
    // Complete only because each section above has ended by now; the rows of one still open would
    // be missing.
    return out.str();
}

}  // namespace tarnprobe
