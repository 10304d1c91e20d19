// tarnprobe: reports what the library answers for Tarn files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "atoms/ResultCodes.h"
#include "base/platform/Log.h"
#include "retriever/TarnMetadataRetrieverInterface.h"

namespace {

std::vector<std::string> gLog;

void CollectLog(int, const char*, const char* text) { gLog.emplace_back(text); }

// The parse result the retriever logged, or 0 when it logged none.
int LoggedParseResult() {
    for (const std::string& line : gLog) {
        int code = 0;
        if (std::sscanf(line.c_str(), "Failed to parse %d", &code) == 1) return code;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tarnprobe FILE...\n");
        return 2;
    }
    android::setLogSink(CollectLog);
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        gLog.clear();
        TARN::TarnMetadataRetrieverInterface* retriever =
            TARN::TarnMetadataRetrieverInterface::create();
        if (retriever == nullptr) {
            std::fprintf(stderr, "tarnprobe: out of memory\n");
            return 1;
        }
        if (retriever->setDataSource(argv[i])) {
            std::printf("%s: accepted\n", argv[i]);
        } else {
            status = 1;
            const int code = LoggedParseResult();
            const TARN::ResultCodeInfo* info = TARN::LookupResultCode(code);
            if (code == 0) {
                std::printf("%s: refused: cannot be opened\n", argv[i]);
            } else {
                std::printf("%s: refused: result %d (%s: %s)\n", argv[i], code,
                            info ? info->name : "unknown", info ? info->description : "");
            }
        }
        delete retriever;
    }
    return status;
}
