#include "tools/tarnprobe/FileWalk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace tarnprobe {

const char* const kDefaultExtensions = "tarn,qvf";

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The extension of a name as a path's: after its last dot, unless that dot begins the name.
// Case is ignored; the wanted extensions are lower case. Called for every name of a tree, so it
// makes no copy of it.
bool Wanted(const char* name, const std::vector<std::string>& extensions) {
    if (extensions.empty()) return true;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr || dot == name) return false;
    const char* extension = dot + 1;
    const size_t length = std::strlen(extension);
    return std::any_of(extensions.begin(), extensions.end(), [&](const std::string& wanted) {
        if (wanted.size() != length) return false;
        for (size_t k = 0; k < length; ++k) {
            if (std::tolower(static_cast<unsigned char>(extension[k])) != wanted[k]) return false;
        }
        return true;
    });
}

std::string Join(const std::string& dir, const char* name) {
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + '/' + name;
}

enum class Kind { kDirectory, kFile, kNeither };

// What a directory entry is to the walk, from the type readdir gives when it can (a stat only
// for a link or an unknown type); a link counts as the file it names, never as a directory.
Kind KindOf(const std::string& dir, const char* name, unsigned char type) {
    if (type == DT_DIR) return Kind::kDirectory;
    if (type == DT_REG) return Kind::kFile;
    if (type != DT_LNK && type != DT_UNKNOWN) return Kind::kNeither;
    const std::string path = Join(dir, name);
    struct stat info;
    if (type == DT_UNKNOWN) {
        if (lstat(path.c_str(), &info) != 0) return Kind::kNeither;
        if (S_ISDIR(info.st_mode)) return Kind::kDirectory;
        if (S_ISREG(info.st_mode)) return Kind::kFile;
        if (!S_ISLNK(info.st_mode)) return Kind::kNeither;
    }
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? Kind::kFile : Kind::kNeither;
}

// An entry of a directory the walk has read.
struct DirectoryEntry {
    std::string key;  // the name, with a '/' after a directory's
    bool directory;
};

// Sorting is most of the walk's own time in a large directory: the first 16 bytes of each key
// are compared as two big-endian numbers, so that most comparisons read no string.
void SortByKey(std::vector<DirectoryEntry>* entries) {
    struct Head {
        uint64_t high;
        uint64_t low;
        uint32_t entry;
    };
    auto bytesAt = [](const std::string& key, size_t from) {
        uint64_t value = 0;
        for (size_t k = from; k < from + 8; ++k) {
            value = value << 8 | (k < key.size() ? static_cast<unsigned char>(key[k]) : 0u);
        }
        return value;
    };
    std::vector<Head> heads(entries->size());
    for (uint32_t i = 0; i < heads.size(); ++i) {
        const std::string& key = (*entries)[i].key;
        heads[i] = {bytesAt(key, 0), bytesAt(key, 8), i};
    }
    std::sort(heads.begin(), heads.end(), [&](const Head& a, const Head& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        return (*entries)[a.entry].key < (*entries)[b.entry].key;
    });
    std::vector<DirectoryEntry> sorted;
    sorted.reserve(entries->size());
    for (const Head& head : heads) sorted.push_back(std::move((*entries)[head.entry]));
    entries->swap(sorted);
}

}  // namespace

std::vector<std::string> ParseExtensions(const std::string& list) {
    std::vector<std::string> extensions;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(start, end - start);
        if (item == "*") return {};
        if (!item.empty() && item[0] == '.') item.erase(0, 1);
        if (!item.empty()) extensions.push_back(Lower(item));
        start = end + 1;
    }
    return extensions;
}

// One directory of the tree, read whole: its files and subdirectories in the walk's order.
struct FileWalk::Directory {
    std::string path;
    std::vector<DirectoryEntry> entries;
    size_t next = 0;
};

FileWalk::FileWalk(std::vector<std::string> inputs, bool recursive,
                   std::vector<std::string> extensions)
    : mInputs(std::move(inputs)), mRecursive(recursive), mExtensions(std::move(extensions)) {}

FileWalk::~FileWalk() = default;
FileWalk::FileWalk(FileWalk&&) noexcept = default;
FileWalk& FileWalk::operator=(FileWalk&&) noexcept = default;

// Sorting each directory's names, a directory's with a '/' after it, and taking a
// subdirectory's files where its name falls gives the order of the whole tree's paths sorted
// as strings: "a-b" before "a/x" before "a.b", as '-' < '/' < '.' is not.
void FileWalk::Enter(const std::string& path, std::vector<WalkProblem>* problems) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        problems->push_back({path, std::strerror(errno)});
        return;
    }
    auto directory = std::make_unique<Directory>();
    directory->path = path;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) problems->push_back({path, std::strerror(errno)});
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // A file of another extension is never looked at.
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN && !Wanted(name, mExtensions)) {
            continue;
        }
        const Kind kind = KindOf(path, name, entry->d_type);
        if (kind == Kind::kDirectory) {
            directory->entries.push_back({std::string(name) + '/', true});
        } else if (kind == Kind::kFile && Wanted(name, mExtensions)) {
            directory->entries.push_back({std::string(name), false});
        }
    }
    closedir(dir);
    SortByKey(&directory->entries);
    mOpen.push_back(std::move(directory));
}

bool FileWalk::Next(std::string* file, std::vector<WalkProblem>* problems) {
    for (;;) {
        if (mOpen.empty()) {
            if (mNextInput == mInputs.size()) return false;
            const std::string& input = mInputs[mNextInput++];
            struct stat info;
            if (mRecursive && stat(input.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                Enter(input, problems);
                continue;
            }
            *file = input;
            return true;
        }
        Directory& directory = *mOpen.back();
        if (directory.next == directory.entries.size()) {
            mOpen.pop_back();
            continue;
        }
        const DirectoryEntry& entry = directory.entries[directory.next++];
        if (entry.directory) {
            const std::string name(entry.key, 0, entry.key.size() - 1);
            Enter(Join(directory.path, name.c_str()), problems);
            continue;
        }
        *file = Join(directory.path, entry.key.c_str());
        return true;
    }
}

FoundFiles::FoundFiles(FileWalk walk, bool ahead) : mWalk(std::move(walk)), mAhead(ahead) {
    if (mAhead) mWalker = std::thread([this] { WalkAhead(); });
}

FoundFiles::~FoundFiles() {
    mStop = true;
    if (mWalker.joinable()) mWalker.join();
}

void FoundFiles::RecordLocked(bool more, std::string file, std::vector<WalkProblem> problems) {
    for (WalkProblem& problem : problems) mProblems.emplace_back(Found(), std::move(problem));
    mProblemsLeft = !mProblems.empty();
    if (more) AddLocked(std::move(file));
    mEnded = !more;
}

void FoundFiles::StepLocked() {
    std::string file;
    std::vector<WalkProblem> problems;
    const bool more = mWalk.Next(&file, &problems);
    RecordLocked(more, std::move(file), std::move(problems));
}

void FoundFiles::WalkAhead() {
    bool more = true;
    while (more && !mStop) {
        std::string file;
        std::vector<WalkProblem> problems;
        more = mWalk.Next(&file, &problems);
        {
            std::lock_guard<std::mutex> hold(mLock);
            RecordLocked(more, std::move(file), std::move(problems));
            if (mStop) mEnded = true;
        }
        mGrown.notify_all();
    }
}

namespace {

// Block k of the found files holds kFirstBlock << k of them, from kFirstBlock * (2^k - 1) on.
size_t BlockOf(size_t i, size_t firstBlock) {
    const size_t n = i / firstBlock + 1;
    size_t block = 0;
    while ((n >> (block + 1)) != 0) ++block;
    return block;
}

size_t FirstOfBlock(size_t block, size_t firstBlock) {
    return firstBlock * ((size_t{1} << block) - 1);
}

}  // namespace

std::string& FoundFiles::FileAt(size_t i) {
    const size_t block = BlockOf(i, kFirstBlock);
    return mBlocks[block][i - FirstOfBlock(block, kFirstBlock)];
}

void FoundFiles::AddLocked(std::string file) {
    const size_t i = Found();
    const size_t block = BlockOf(i, kFirstBlock);
    if (i == FirstOfBlock(block, kFirstBlock)) {
        mBlocks[block].reset(new std::string[kFirstBlock << block]);
    }
    FileAt(i) = std::move(file);
    mFound.store(i + 1, std::memory_order_release);
}

const std::string* FoundFiles::At(size_t i) {
    if (i < mFound.load(std::memory_order_acquire)) return &FileAt(i);
    std::unique_lock<std::mutex> hold(mLock);
    if (mAhead) {
        mGrown.wait(hold, [&] { return i < Found() || mEnded; });
    } else {
        while (i >= Found() && !mEnded) StepLocked();
    }
    return i < Found() ? &FileAt(i) : nullptr;
}

std::vector<WalkProblem> FoundFiles::TakeProblemsBefore(size_t i) {
    std::vector<WalkProblem> problems;
    if (!mProblemsLeft) return problems;  // the printer asks at every report: mostly no lock
    std::lock_guard<std::mutex> hold(mLock);
    while (!mProblems.empty() && mProblems.front().first <= i) {
        problems.push_back(std::move(mProblems.front().second));
        mProblems.pop_front();
    }
    mProblemsLeft = !mProblems.empty();
    return problems;
}

}  // namespace tarnprobe
