// Runs one atom parser over bytes built with TarnWriter, as the walk would call it.
#pragma once

#include <cstdint>
#include <optional>

#include "atoms/TarnMpeg4File.h"
#include "authoring/TarnWriter.h"
#include "base/TarnFile.h"
#include "tests/support/TestSupport.h"

namespace TARN::test {

struct ParseOutcome {
    int result;
    int64_t end;  // file position after Parse
};

// Positions a file holding `bytes` at `start` and calls `atom.Parse(file, size)`; `size`
// defaults to everything after `start`.
template <typename Atom>
ParseOutcome ParseAt(Atom& atom, const TarnWriter& bytes, size_t start,
                     std::optional<uint32_t> size = std::nullopt) {
    TempFile temp(bytes);
    TarnFile file;
    if (!file.Open(temp.c_str()) || !file.SeekFromTop(static_cast<int64_t>(start))) {
        return {-12345, -1};
    }
    const uint32_t payload = size.value_or(static_cast<uint32_t>(bytes.Size() - start));
    const int result = atom.Parse(&file, payload);
    return {result, file.Tell()};
}

enum class TopLevelParse { kWhole, kProfileOnly };

// Parses a whole file holding `bytes` with the top-level walk, as the retriever does, or with
// the walk that stops at the profile.
inline ParseOutcome ParseFile(TarnMpeg4File& root, const TarnWriter& bytes,
                              TopLevelParse parse = TopLevelParse::kWhole) {
    TempFile temp(bytes);
    TarnFile file;
    if (!file.Open(temp.c_str())) return {-12345, -1};
    const int64_t size = file.GetFileSize();
    const int result = parse == TopLevelParse::kProfileOnly ? root.ParseProfOnly(&file, size)
                                                            : root.Parse(&file, size);
    return {result, file.Tell()};
}

}  // namespace TARN::test
