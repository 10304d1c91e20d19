// A program outside the tree: it sees only the installed headers and library.
#include <cstdio>

#include "retriever/TarnMetadataRetrieverInterface.h"

int main(int argc, char** argv) {
    TARN::TarnMetadataRetrieverInterface* retriever =
        TARN::TarnMetadataRetrieverInterface::create();
    if (retriever == nullptr) return 2;
    const int accepted = argc > 1 ? retriever->setDataSource(argv[1]) : 0;
    std::printf("accepted=%d\n", accepted);
    delete retriever;
    return 0;
}
