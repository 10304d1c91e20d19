// Helpers shared by the suites: temporary files, captured log lines, scoped properties.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "authoring/TarnWriter.h"

namespace TARN::test {

// A file in a private temporary directory, removed with the object.
class TempFile {
  public:
    explicit TempFile(const std::vector<uint8_t>& bytes, size_t paddingBefore = 0,
                      size_t paddingAfter = 0);
    explicit TempFile(const TarnWriter& writer, size_t paddingBefore = 0, size_t paddingAfter = 0)
        : TempFile(writer.Data(), paddingBefore, paddingAfter) {}
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return mPath; }
    const char* c_str() const { return mPath.c_str(); }
    // A read-only descriptor on the file, closed with the object.
    int fd();

  private:
    std::string mPath;
    int mFd = -1;
};

struct LogLine {
    int priority;
    std::string tag;
    std::string text;
};

// Captures every log line while it lives (the sink is process-wide).
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    std::vector<LogLine> lines() const;
    // How many captured lines have exactly this text.
    int count(const std::string& text) const;
    void clear();
};

// Sets a system property for the life of the object, then unsets it.
class ScopedProperty {
  public:
    ScopedProperty(const char* key, const char* value);
    ~ScopedProperty();

  private:
    std::string mKey;
};

// Number of descriptors this process holds open.
int OpenDescriptorCount();

// A private scratch directory, removed with everything in it when the object goes.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return mPath; }
    // DIR/name (the name may hold subdirectories, which are made).
    std::string File(const std::string& name) const;
    // Writes DIR/name and returns its path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::string Write(const std::string& name, const std::string& text) const;

  private:
    std::string mPath;
};

std::vector<uint8_t> ReadBytes(const std::string& path);

// The names of the entries of `directory` that hold `part` (a tool's temporaries, say).
std::vector<std::string> NamesContaining(const std::string& directory, const std::string& part);

// A file with ftyp and PROF but no moov: refused with the missing-atom code.
TarnWriter FileWithoutMoov();

}  // namespace TARN::test
