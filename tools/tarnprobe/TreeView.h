// A second, read-only parse of the file for what the retriever's queries cannot enumerate:
// which metadata record types a movie or track holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atoms/TarnMpeg4File.h"
#include "base/TarnFile.h"

namespace tarnprobe {

struct RecordTypes {
    std::vector<uint32_t> types;  // distinct, in order of first appearance
};

class TreeView {
public:
    // Opens the same data source as the retriever did and parses it.
    bool Open(const std::string& path, bool useWindow, int64_t offset, int64_t length);

    // Record types of the movie (userMetadataIndex 0) or of file track N (from 1).
    RecordTypes TypesOf(int userMetadataIndex) const;
    // The value kind of the n-th record of `type`: "text", "number", "binary",
    // "track_property", "chapter_index", "artwork" or "none".
    std::string KindOf(int userMetadataIndex, uint32_t type, int item) const;
    // Handler type of file track N as four characters, or empty.
    std::string HandlerOf(int fileTrackIndex) const;
    uint32_t TrackCount() const;

private:
    const TARN::UuidUsmtAtom* UsmtOf(int userMetadataIndex) const;
    const TARN::TrakAtom* TrakOf(int fileTrackIndex) const;

    std::unique_ptr<TARN::TarnFile> mFile;
    std::unique_ptr<TARN::TarnMpeg4File> mTree;
};

}  // namespace tarnprobe
