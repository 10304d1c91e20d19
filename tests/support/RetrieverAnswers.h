// Everything a retriever answers about a file, gathered in one value, so that two ways of
// opening or writing the same movie can be compared whole.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "retriever/TarnMetadataRetriever.h"

namespace TARN::test {

struct RetrieverAnswers {
    bool opened = false;
    std::vector<std::string> keys;    // the standard keys, "(none)" where there is no answer
    std::vector<std::string> titles;  // the movie's type-1 texts, as 8-bit units
    std::vector<uint8_t> icon;        // the first icon artwork's bytes
    int64_t duration = -1;
    uint32_t timescale = 0;
    std::vector<int> channels;  // per track: the audio entry's channel count, or -1

    bool operator==(const RetrieverAnswers& o) const {
        return opened == o.opened && keys == o.keys && titles == o.titles && icon == o.icon &&
               duration == o.duration && timescale == o.timescale && channels == o.channels;
    }
};

std::ostream& operator<<(std::ostream& os, const RetrieverAnswers& answers);

// The answers of a retriever on which setDataSource returned `opened`.
RetrieverAnswers AnswersOf(TarnMetadataRetriever& retriever, int opened);
RetrieverAnswers AnswersOfPath(const std::string& path);
RetrieverAnswers AnswersOfWindow(int fd, int64_t offset, int64_t length);

}  // namespace TARN::test
