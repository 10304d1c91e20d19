// startup_floor FILE [KEY]: what `tarnprobe --key KEY FILE` does, through the interface alone:
// set the device language tarnprobe takes when the locale names none (English), create the
// default retriever, setDataSource(FILE), one key (default 9, the duration), print it, delete.
// No command line, no report code, no iostreams: paired with a peer as a whole process
// (bench/compare.py, start-up), it is the start-up of any program that loads the shared library
// and parses one file, the least a tool built on the library can take.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "retriever/TarnHostHooks.h"
#include "retriever/TarnMetadataRetrieverInterface.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: startup_floor FILE [KEY]\n", stderr);
        return 2;
    }
    const int key = argc == 3 ? std::atoi(argv[2]) : 9;
    TARN::setProperty("persist.sys.language", "en");
    std::unique_ptr<TARN::TarnMetadataRetrieverInterface> retriever(
        TARN::TarnMetadataRetrieverInterface::create());
    if (retriever == nullptr || retriever->setDataSource(argv[1]) != 1) {
        std::fprintf(stderr, "startup_floor: %s: not parsed\n", argv[1]);
        return 1;
    }
    const char* value = retriever->extractMetadata(key);
    if (value == nullptr) return 1;
    std::printf("%s\n", value);
    return 0;
}
