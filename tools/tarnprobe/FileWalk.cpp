#include "tools/tarnprobe/FileWalk.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace tarnprobe {

namespace fs = std::filesystem;

const char* const kDefaultExtensions = "tarn,qvf";

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool Wanted(const fs::path& path, const std::vector<std::string>& extensions) {
    if (extensions.empty()) return true;
    std::string extension = path.extension().string();
    if (extension.empty()) return false;
    extension = Lower(extension.substr(1));
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

void Walk(const fs::path& dir, const std::vector<std::string>& extensions,
          std::vector<std::string>* files, std::vector<WalkProblem>* problems) {
    std::error_code error;
    fs::directory_iterator it(dir, error);
    std::vector<fs::path> subdirectories;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        const fs::file_status own = it->symlink_status(ignored);
        if (fs::is_directory(own)) {
            subdirectories.push_back(it->path());
        } else if (fs::is_regular_file(it->status(ignored)) && Wanted(it->path(), extensions)) {
            files->push_back(it->path().string());
        }
    }
    if (error) problems->push_back({dir.string(), error.message()});
    for (const fs::path& subdirectory : subdirectories) {
        Walk(subdirectory, extensions, files, problems);
    }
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

void CollectFiles(const std::string& dir, const std::vector<std::string>& extensions,
                  std::vector<std::string>* files, std::vector<WalkProblem>* problems) {
    const size_t first = files->size();
    Walk(dir, extensions, files, problems);
    std::sort(files->begin() + static_cast<std::ptrdiff_t>(first), files->end());
}

}  // namespace tarnprobe
