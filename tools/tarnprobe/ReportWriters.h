// The output formats: each renders one report at a time, so that reports can be rendered on
// the threads that probe the files and printed in order as they come.
//
//   Begin() + Render(first) + Between() + Render(second) + ... + End(any)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/tarnprobe/ReportModel.h"
#include "tools/tarnprobe/StandardKeys.h"

namespace tarnprobe {

class ReportWriter {
  public:
    virtual ~ReportWriter() = default;
    virtual std::string Begin() const { return ""; }
    // Safe to call from several threads at once; never throws for any report ProbeFile makes.
    virtual std::string Render(const Report& report) const = 0;
    virtual std::string Between() const { return ""; }
    virtual std::string End(bool /*any*/) const { return ""; }
};

struct WriterSettings {
    std::vector<KeyName> keys;  // the keys of the reports: --key's, or every standard key
    bool keysOnly = false;      // --key: the reports hold only the keys asked for
    bool withFileName = false;  // --key with text: prefix each line with the file's name
    bool severalFiles = false;  // more than one report: a manifest writes a JSON array
};

// The formats -f takes, in the order --help lists them: each is a row of the writers' table in
// ReportWriters.cpp, which holds a writer named after every one (a name without its writer does
// not build). cmake/ToolDocs.cmake reads the names from these lines into the bash completion,
// and tests/tools/ToolDocsTest.cpp holds the completion to them.
#define TARNPROBE_REPORT_FORMATS(FORMAT) \
    FORMAT(text)                         \
    FORMAT(json)                         \
    FORMAT(jsonl)                        \
    FORMAT(csv)                          \
    FORMAT(manifest)

// The names of TARNPROBE_REPORT_FORMATS.
const std::vector<std::string>& ReportFormats();

// The writer of `format`, or null when there is no such format.
std::unique_ptr<ReportWriter> MakeReportWriter(const std::string& format,
                                               const WriterSettings& settings);

}  // namespace tarnprobe
