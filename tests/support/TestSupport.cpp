/*
 * Gives tests temporary files and directories, a log recorder and property changes, each tied to
 * the life of an object whose destructor undoes it. Captured log lines sit in one process-wide
 * buffer behind a mutex, so capture objects hold no lines themselves and share what the sink
 * records. Failing to create a temporary file or directory throws, which stops a test before it
 * works on a bad path.
 */
#include "tests/support/TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "authoring/TarnAtomWriter.h"
#include "base/platform/Properties.h"
#include "retriever/TarnHostHooks.h"

namespace TARN::test {

namespace {

std::mutex gLogLock;
std::vector<LogLine> gLines;

// The sink gets bare C strings; LogLine copies them, so they need to last only for this call.
void CaptureSink(int priority, const char* tag, const char* text) {
    std::lock_guard<std::mutex> hold(gLogLock);
    gLines.push_back({priority, tag, text});
}

}  // namespace

TempFile::TempFile(const std::vector<uint8_t>& bytes, size_t paddingBefore, size_t paddingAfter) {
    char pattern[] = "/tmp/tarn-test-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    mPath = pattern;
    TarnWriter all;
    // The leading padding varies with its position, A5 A4 A7 A6 and so on, and repeats after 256
    // bytes.
    for (size_t i = 0; i < paddingBefore; ++i) all.U8(static_cast<uint8_t>(0xA5 ^ i));
    all.Bytes(bytes);
    for (size_t i = 0; i < paddingAfter; ++i) all.U8(0x5A);
    const bool ok = all.WriteTo(fd);
    close(fd);
    if (!ok) throw std::runtime_error("write failed");
}

TempFile::~TempFile() {
    if (mFd >= 0) close(mFd);
    unlink(mPath.c_str());
}

// Opened on first use and then shared, so callers also share one file offset. A test that counts
// descriptors has to call this before taking its baseline.
int TempFile::fd() {
    if (mFd < 0) mFd = open(mPath.c_str(), O_RDONLY | O_CLOEXEC);
    return mFd;
}

LogCapture::LogCapture() {
    // Emptied before the sink is installed, so lines left by an earlier capture don't show up in
    // this one.
    clear();
    TARN::setLogSink(CaptureSink);
}

LogCapture::~LogCapture() { TARN::setLogSink(nullptr); }

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> hold(gLogLock);
    return gLines;
}

int LogCapture::count(const std::string& text) const {
    int n = 0;
    // Works on the copy that lines() returns. Holding gLogLock here would deadlock, since lines()
    // takes the same non-recursive mutex.
    for (const LogLine& line : lines()) n += line.text == text ? 1 : 0;
    return n;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> hold(gLogLock);
    gLines.clear();
}

ScopedProperty::ScopedProperty(const char* key, const char* value) : mKey(key) {
    property_set(key, value);
}

ScopedProperty::~ScopedProperty() { property_set(mKey.c_str(), ""); }

int OpenDescriptorCount() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    // With 0, 1 and 2 open, the listing also shows the one opendir made, so four entries give 3.
    return count - 1;  // the directory's own descriptor
}

ScratchDir::ScratchDir() {
    char pattern[] = "/tmp/tarn-tools-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which matters in a
    // destructor.
    std::filesystem::remove_all(mPath, ignored);
}

std::string ScratchDir::File(const std::string& name) const {
    const std::filesystem::path path = std::filesystem::path(mPath) / name;
    std::filesystem::create_directories(path.parent_path());
    return path.string();
}

std::string ScratchDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string path = File(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string ScratchDir::Write(const std::string& name, const std::string& text) const {
    return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Returns bare names, not paths, in no particular order, and doesn't look into subdirectories.
std::vector<std::string> NamesContaining(const std::string& directory, const std::string& part) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename();
        if (name.find(part) != std::string::npos) names.push_back(name);
    }
    return names;
}

// A file that can't be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

TarnWriter FileWithoutMoov() {
    TarnWriter w;
    w.Begin("ftyp").Fourcc("isom").U32(0).End();
    WriteProf(w, ProfContents{});
    return w;
}

}  // namespace TARN::test
