/*
 * Renders a report as plain text: RenderText picks the sections the report qualifies for, and
 * MovieText, Records and Artworks fill those of the movie and its tracks. A Section appends its
 * title to the shared output string when built but its padded rows only when destroyed, so each
 * one must go out of scope before the next begins. Strings taken from the file pass through Plain
 * on their way into a row, and absent values show as a dash.
 */
#include "tools/tarnprobe/TextReport.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tools/common/SafeText.h"
#include "tools/common/Utf16.h"
#include "tools/tarnprobe/JsonReport.h"

namespace tarnprobe {

namespace {

// Text from the file or the command line, escaped for the terminal.
std::string Plain(const std::string& text) { return tarntools::EscapeForTerminal(text); }

// An absent value becomes "-", so its row stays in place; a string that is present but empty is
// not replaced and goes to the string overload above.
template <typename T>
std::string Plain(const std::optional<T>& value) {
    if (!value) return "-";
    if constexpr (std::is_same_v<T, std::string>) {
        return Plain(*value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return *value ? "yes" : "no";
    } else {
        return std::to_string(*value);
    }
}

// Numbers as a JSON array: [1,2,3].
std::string List(const std::vector<uint32_t>& values) {
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ",";
        text += std::to_string(values[i]);
    }
    return text + "]";
}

// Lines "name : value", the names padded to the longest, written when the section ends.
class Section {
  public:
    // The title goes out at once while the rows wait, so anything else appended to the string
    // while a section is open lands between its title and its rows. An empty title writes no title
    // line.
    Section(std::string* out, const std::string& title, int indent = 0)
        : mOut(out), mIndent(indent) {
        if (title.empty()) return;
        mOut->append(static_cast<size_t>(indent), ' ');
        mOut->append(title);
        mOut->push_back('\n');
    }
    // Stores both strings as given, with no escaping here: text from a file must have gone through
    // Plain already.
    void Line(const std::string& name, const std::string& value) {
        mRows.emplace_back(name, value);
    }
    // With rows "path" and "accepted" the width is 8, so "path" gets 4 spaces and both colons line
    // up. The string behind mOut must still exist at this point.
    ~Section() {
        size_t width = 0;
        for (const auto& row : mRows) width = std::max(width, row.first.size());
        for (const auto& row : mRows) {
            mOut->append(static_cast<size_t>(mIndent) + 2, ' ');
            mOut->append(row.first);
            mOut->append(width - row.first.size(), ' ');
            mOut->append(" : ");
            mOut->append(row.second);
            mOut->push_back('\n');
        }
    }

  private:
    std::string* mOut;
    int mIndent;
    std::vector<std::pair<std::string, std::string>> mRows;
};

// The log's one-letter priorities: V, D, I, W, E, F.
std::string PriorityLetter(int priority) {
    static const char kLetters[] = "VDIWEF";
    // Priorities 2 to 7 index the letters from 0: 4 gives kLetters[2], "I". A value outside, such
    // as 8, gives "?" instead of reading past the letters.
    return priority >= 2 && priority <= 7 ? std::string(1, kLetters[priority - 2]) : "?";
}

// Text is quoted and binary is shown in hex; the other kinds give only their name in parentheses,
// their contents being left out.
std::string RecordValue(const Record& record) {
    if (record.kind == RecordKind::kText) return "\"" + Plain(record.text) + "\"";
    if (record.kind == RecordKind::kBinary) {
        return "0x" + tarntools::Hex(record.value.data(), record.value.size());
    }
    return std::string("(") + KindName(record.kind) + ")";
}

void Records(std::string* out, const std::vector<Record>& records, const std::string& title,
             int indent) {
    if (records.empty()) return;
    Section section(out, title, indent);
    // The item number is a rank within one type, so "type 3 #1" is the second record of type 3.
    for (const Record* r : RecordsByType(records)) {
        section.Line("type " + std::to_string(r->type) + " #" + std::to_string(r->item) + " " +
                         Plain(r->language) + " enc " + std::to_string(r->encoding),
                     RecordValue(*r));
    }
}

void Artworks(std::string* out, const std::vector<ArtworkRecord>& records,
              const std::string& title) {
    if (records.empty()) return;
    Section section(out, title);
    for (const ArtworkRecord& r : records) {
        std::string value = "selection flag " + Plain(r.selectionFlag) + ";";
        // Two artworks read "selection flag 1; png 32x32 (900 bytes), jpeg (700 bytes)": a space
        // before the first, a comma before the next. With none, the value ends at the semicolon.
        const char* separator = " ";
        for (const Artwork& art : r.artworks) {
            value += separator;
            value += art.format.name;
            separator = ", ";
            if (art.format.hasSize) {
                value += " " + std::to_string(art.format.width) + "x" +
                         std::to_string(art.format.height);
            }
            value += " (" + std::to_string(art.size) + " bytes)";
        }
        section.Line("#" + std::to_string(r.item) + " " + Plain(r.language), value);
    }
}

void MovieText(std::string& out, const Movie& movie) {
    {
        Section section(&out, "Movie");
        section.Line("duration", Plain(movie.duration));
        section.Line("timescale", Plain(movie.timescale));
        section.Line("creation time", Plain(movie.creationTime));
    }
    if (movie.profile) {
        const Profile& p = *movie.profile;
        Section section(&out, "Profile");
        section.Line("file profile", Plain(p.fprf));
        for (size_t i = 0; i < p.aprfs.size(); ++i) {
            section.Line("audio profile #" + std::to_string(i), List(p.aprfs[i]));
        }
        for (size_t i = 0; i < p.vprfs.size(); ++i) {
            const Vprf& v = p.vprfs[i];
            section.Line("video profile #" + std::to_string(i),
                         "id " + std::to_string(v.id) + ", " + std::to_string(v.width) + "x" +
                             std::to_string(v.height) + ", pixel aspect " +
                             std::to_string(v.parHorizontal) + ":" + std::to_string(v.parVertical));
        }
    }
    Records(&out, movie.records, "Metadata", 0);
    if (!movie.definitions.empty()) {
        Section section(&out, "User-defined types");
        for (const Definition& d : movie.definitions) {
            section.Line("type " + std::to_string(d.type) + " " + Plain(d.language),
                         Plain(d.description));
        }
    }
    // A chapter list that is present but empty still prints the title; an absent one prints
    // nothing.
    if (movie.chapters) {
        Section section(&out, "Chapters");
        const std::vector<ChapterSet>& sets = *movie.chapters;
        for (size_t i = 0; i < sets.size(); ++i) {
            section.Line("set #" + std::to_string(i), std::to_string(sets[i].value1) + "/" +
                                                          std::to_string(sets[i].value2) +
                                                          ", points " + List(sets[i].points));
        }
    }
    Artworks(&out, movie.icons, "Icons");
    Artworks(&out, movie.wallpapers, "Wallpapers");
}

}  // namespace

std::string RenderText(const Report& report) {
    std::string out;
    out.reserve(4096);
    {
        Section file(&out, "File");
        file.Line("path", Plain(report.file));
        file.Line("accepted", report.accepted ? "yes" : "no");
        if (!report.error.empty()) file.Line("error", Plain(report.error));
        if (report.result) {
            const Refusal& r = *report.result;
            file.Line("result", Plain(r.code) + " " + Plain(r.name) + ": " + Plain(r.description));
        }
    }
    if (report.hasKeys) {
        Section keys(&out, "Keys");
        for (const auto& [key, value] : report.keys) keys.Line(key.name, Plain(value));
    }
    // Key-only reports and files never given to the library stop after the sections above.
    const bool full = report.read && !report.keysOnly;
    // Acceptance is tested as well as the movie, because a refused file can carry a movie gathered
    // for a starter manifest.
    if (full && report.accepted && report.movie) {
        MovieText(out, *report.movie);
        for (const Track& t : report.tracks) {
            {
                // Closed before Records runs, so that the track's rows precede its metadata, whose
                // title is indented by 2 and rows by 4.
                Section section(&out, "Track " + std::to_string(t.index));
                section.Line("file track", std::to_string(t.fileIndex));
                section.Line("type", TrackTypeName(t.type));
                section.Line("handler", Plain(t.handler));
                section.Line("track id", Plain(t.trackId));
                section.Line("language", Plain(t.language));
                if (t.channels) section.Line("channels", std::to_string(*t.channels));
            }
            Records(&out, t.records, "Metadata", 2);
        }
        const DefaultTracks d = report.defaultTracks.value_or(DefaultTracks{});
        Section section(&out, "Default tracks");
        section.Line("audio", Plain(d.audio));
        section.Line("graphics", Plain(d.graphics));
    }
    // Outside the accepted branch, so a file that was read and refused still shows its problems
    // and log.
    if (full && !report.problems.empty()) {
        Section section(&out, "Problems");
        for (const std::string& p : report.problems) section.Line("-", Plain(p));
    }
    if (full && !report.log.empty()) {
        Section section(&out, "Log");
        for (const LogLine& line : report.log) {
            section.Line(PriorityLetter(line.priority) + "/" + Plain(line.tag), Plain(line.text));
        }
    }
    return out;
}

}  // namespace tarnprobe
