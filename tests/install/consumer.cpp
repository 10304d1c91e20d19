// A program outside the tree: it sees only the installed headers and library. Given a Tarn
// file, it prints whether it was accepted, its title and the size of its icon for an English
// device.
#include <cstdio>
#include <memory>

#include "base/platform/VideoFrame.h"
#include "retriever/TarnHostHooks.h"
#include "retriever/TarnMetadataRetrieverInterface.h"

int main(int argc, char** argv) {
    TARN::setProperty("persist.sys.language", "en");
    std::unique_ptr<TARN::TarnMetadataRetrieverInterface> retriever(
        TARN::TarnMetadataRetrieverInterface::create());
    if (retriever == nullptr) return 2;
    const int accepted = argc > 1 ? retriever->setDataSource(argv[1]) : 0;
    const char* title = retriever->extractMetadata(7);
    std::unique_ptr<android::VideoFrame> icon(retriever->getTarnIconImage());
    std::printf("accepted=%d\n", accepted);
    std::printf("title=%s\n", title != nullptr ? title : "(none)");
    if (icon != nullptr) {
        std::printf("icon=%ux%u\n", icon->mWidth, icon->mHeight);
    } else {
        std::printf("icon=(none)\n");
    }
    return 0;
}
