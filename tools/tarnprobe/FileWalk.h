// The files of a directory tree for -r.
#pragma once

#include <string>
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

// Appends the files under `dir` (regular files, or links to them) whose extension is one of
// `extensions`, sorted; directory links are not followed. A directory that cannot be read is
// added to `problems` by its own path, and the walk goes on with the rest.
void CollectFiles(const std::string& dir, const std::vector<std::string>& extensions,
                  std::vector<std::string>* files, std::vector<WalkProblem>* problems);

}  // namespace tarnprobe
