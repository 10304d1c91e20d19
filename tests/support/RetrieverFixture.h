// A plain retriever opened on a file built in memory, and readers for what queries hand back.
#pragma once

#include <string>
#include <vector>

#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnWriter.h"
#include "base/TarnTypes.h"
#include "retriever/TarnMetadataRetriever.h"
#include "tests/support/TestSupport.h"

namespace TARN::test {

// Writes `bytes` to a temporary file and opens it with setDataSource(path); `opened` is its
// result.
struct RetrieverOnFile {
    explicit RetrieverOnFile(const TarnWriter& bytes)
        : file(bytes), opened(retriever.setDataSource(file.c_str())) {}
    explicit RetrieverOnFile(const TarnFileSpec& plan) : RetrieverOnFile(TarnFileBytes(plan)) {}

    TempFile file;
    TarnMetadataRetriever retriever;
    int opened;
};

// A whole trak atom whose mdia holds only the handler: no mdhd, so no media timescale and no
// media language. For MovieSpec::extraChildren.
inline ByteVector TrakWithoutMdhd(const TrackSpec& plan) {
    TarnWriter w;
    w.Begin("trak");
    WriteTkhd(w, plan);
    w.Begin("mdia");
    WriteHdlr(w, plan.handler, {});
    w.End();
    if (plan.usmt) WriteUsmt(w, *plan.usmt);
    w.End();
    return w.Data();
}

// The units of a UTF-16BE string as 8-bit text (the fixtures write ASCII only).
inline std::string AsciiOf(const StringUTF16BE& text) {
    std::string out;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.Ref());
    for (uint32_t i = 0; i < text.Len(); ++i) {
        out.push_back(static_cast<char>((bytes[2 * i] << 8) | bytes[2 * i + 1]));
    }
    return out;
}

inline std::vector<uint8_t> BytesOf(const ByteStream& stream) {
    if (stream.Ref() == nullptr) return {};
    return std::vector<uint8_t>(stream.Ref(), stream.Ref() + stream.Size());
}

}  // namespace TARN::test
