// The files of the command line: each path as given, or with -r the files of a directory tree.
// The walk hands out one file at a time, so that probing can start long before it ends.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarnprobe {

// The extensions -r takes by default: the Tarn file's own and the one of its MIME type.
extern const char* const kDefaultExtensions;  // "tarn,qvf"

// A --ext list ("tarn,qvf", ".tarn", "*" for every file) as lower-case extensions without
// dots; an empty result means every file.
std::vector<std::string> ParseExtensions(const std::string& list);

struct WalkProblem {
    std::string path;    // the directory that could not be read
    std::string reason;  // strerror's words
};

// The inputs in order. With `recursive`, a directory (or a link to one) stands for the files
// under it (regular files, or links to them) whose extension is one of `extensions`, sorted
// by path as strings; directory links inside the tree are not followed. Any other input is a
// file of its own, whatever it is. A directory is read only when the walk reaches it, all at
// once: the sort needs every name.
class FileWalk {
  public:
    FileWalk(std::vector<std::string> inputs, bool recursive, std::vector<std::string> extensions);
    ~FileWalk();
    FileWalk(FileWalk&&) noexcept;
    FileWalk& operator=(FileWalk&&) noexcept;

    // The next file, or false when there is none left. A directory that cannot be read on the
    // way (or not to its end) is appended to `problems` by its own path, and the walk goes on.
    bool Next(std::string* file, std::vector<WalkProblem>* problems);

  private:
    struct Directory;
    void Enter(const std::string& path, std::vector<WalkProblem>* problems);

    std::vector<std::string> mInputs;
    size_t mNextInput = 0;
    bool mRecursive;
    std::vector<std::string> mExtensions;
    std::vector<std::unique_ptr<Directory>> mOpen;  // the directories being walked, innermost last
};

// The files of a walk by their place in it, for a batch that probes them while the walk goes
// on. With `ahead` the walk runs on a thread of its own, as fast as it can; without, it steps
// on the thread that asks for a file it has not reached, no further than that file.
class FoundFiles {
  public:
    FoundFiles(FileWalk walk, bool ahead);
    ~FoundFiles();  // stops the walk
    FoundFiles(const FoundFiles&) = delete;
    FoundFiles& operator=(const FoundFiles&) = delete;

    // File i, once the walk has found it; null when the walk ended with fewer files. Blocks
    // until it knows. The text stays where it is while the object lives.
    const std::string* At(size_t i);
    // How many files the walk has found so far.
    size_t Found() const { return mFound.load(std::memory_order_acquire); }
    // The directories that could not be read that the walk met before file i (and after the
    // last file, for an i past it), each given once. Only those met so far: call it after At(i)
    // (or At of any later file) to have them all.
    std::vector<WalkProblem> TakeProblemsBefore(size_t i);

  private:
    void StepLocked();  // without `ahead`: one file more, or the end
    // What one step of the walk gave: its problems, and its file or the end.
    void RecordLocked(bool more, std::string file, std::vector<WalkProblem> problems);
    void AddLocked(std::string file);
    std::string& FileAt(size_t i);
    void WalkAhead();  // with `ahead`: the walker thread

    FileWalk mWalk;
    const bool mAhead;
    std::mutex mLock;
    std::condition_variable mGrown;  // a file was found, or the walk ended
    // The files found, in blocks that never move: a file found is read without the lock, and
    // stays where it is as more come. Block k holds kFirstBlock << k files.
    static constexpr size_t kFirstBlock = 1024;
    std::array<std::unique_ptr<std::string[]>, 48> mBlocks;
    std::deque<std::pair<size_t, WalkProblem>> mProblems;  // by the number of files before
    std::atomic<size_t> mFound{0};
    std::atomic<bool> mProblemsLeft{false};  // mProblems is not empty
    bool mEnded = false;
    std::atomic<bool> mStop{false};
    std::thread mWalker;
};

}  // namespace tarnprobe
