// A host process of the kind the library is loaded into on a device: it uses Android's own
// libutils and liblog (linked before the library, so their symbols are found first) and
// includes their headers in the same translation unit as the library's interface. Given the
// demo file, it checks the library's answers, that the library's log lines reach the sink it
// installs and only that sink, and that its own use of libutils and liblog is undisturbed.
// Prints one line per failed check; the exit status is the number of failures.
#include <android/log.h>
#include <utils/String8.h>
#include <utils/Vector.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/platform/VideoFrame.h"
#include "retriever/TarnHostHooks.h"
#include "retriever/TarnMetadataRetrieverInterface.h"

namespace {

int gFailures = 0;

void Check(bool ok, const std::string& what) {
    if (ok) return;
    ++gFailures;
    std::printf("interposition host: %s\n", what.c_str());
}

void CheckText(const char* got, const char* expected, const char* what) {
    Check(got != nullptr && std::strcmp(got, expected) == 0, std::string(what) + ": got '" +
                                                                 (got != nullptr ? got : "(null)") +
                                                                 "', expected '" + expected + "'");
}

struct Line {
    int priority;
    std::string tag;
    std::string text;
};
std::vector<Line> gLibraryLines;
std::vector<Line> gPlatformLines;

void LibrarySink(int priority, const char* tag, const char* text) {
    gLibraryLines.push_back({priority, tag, text});
}

void PlatformLogger(const __android_logger_data* data, const char* message) {
    gPlatformLines.push_back({data->priority, data->tag != nullptr ? data->tag : "", message});
}

bool Logged(const std::vector<Line>& lines, int priority, const char* tag, const char* text) {
    for (const Line& line : lines) {
        if (line.priority == priority && line.tag == tag && line.text == text) return true;
    }
    return false;
}

bool AnyTagged(const std::vector<Line>& lines, const char* tag) {
    for (const Line& line : lines) {
        if (line.tag == tag) return true;
    }
    return false;
}

// The host's own use of libutils, before and after the library has run.
void UseLibutils(const char* when) {
    android::String8 text = android::String8::format("%s %d", "host", 42);
    android::Vector<android::String8> texts;
    texts.add(text);
    texts.add(android::String8("second"));
    Check(texts.size() == 2 && std::strcmp(texts[0].string(), "host 42") == 0 &&
              std::strcmp(texts[1].string(), "second") == 0,
          std::string("libutils misbehaves ") + when);
}

void CheckAnswers(TARN::TarnMetadataRetrieverInterface& retriever, const char* path) {
    Check(retriever.setDataSource(path) == 1, std::string("the demo was refused: ") + path);
    CheckText(retriever.extractMetadata(7), "The Tarn Demo", "title");
    CheckText(retriever.extractMetadata(5), "20130603T160000.000Z", "date");
    CheckText(retriever.extractMetadata(9), "150000", "duration");
    CheckText(retriever.extractMetadata(10), "4", "number of tracks");

    TARN::KelList<TARN::StringUTF16BE> titles;
    Check(retriever.extractTarnMetadata(1, 0, &titles) == 1 && titles.Count() == 3,
          "the movie's titles");

    TARN::Vector<TARN::StsdAtom::SampleEntry*>* entries = retriever.extractSampleEntries(2);
    Check(entries != nullptr && entries->size() == 1 &&
              (*entries)[0]->type == TARN::StsdAtom::SampleEntry::TYPE_MP4_AUDIO,
          "the sample entries of the second track, the first audio one");

    // The chapter index, the profile and the sample entries belong to the retriever.
    const TARN::MtdtAtom::Metadata::ChapterIndex* chapters = retriever.extractTarnChapterIndex();
    Check(chapters != nullptr && chapters->setCount == 1 && chapters->sets->Count() == 1 &&
              chapters->sets->Get(0)->points->Count() == 3,
          "the chapter index");

    const TARN::UuidProfAtom* profile = retriever.extractTarnProfile();
    Check(profile != nullptr && profile->fprf != nullptr && profile->fprf->value == 1 &&
              profile->aprfs->Count() == 2,
          "the profile");

    std::unique_ptr<android::VideoFrame> icon(retriever.getTarnIconImage());
    Check(icon != nullptr && icon->mWidth == 160 && icon->mHeight == 120 &&
              icon->mSize == 160u * 120u * 2u,
          "the icon image");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DEMO.tarn\n", argv[0]);
        return 100;
    }
    __android_log_set_logger(PlatformLogger);
    __android_log_print(ANDROID_LOG_WARN, "Host", "before the library");
    UseLibutils("before the library");

    TARN::setLogSink(LibrarySink);
    TARN::setProperty("persist.sys.language", "en");
    {
        std::unique_ptr<TARN::TarnMetadataRetrieverInterface> retriever(
            TARN::TarnMetadataRetrieverInterface::create());
        Check(retriever != nullptr, "the factory gave no retriever");
        if (retriever != nullptr) CheckAnswers(*retriever, argv[1]);
    }
    __android_log_print(ANDROID_LOG_WARN, "Host", "after the library");
    UseLibutils("after the library");

    Check(Logged(gLibraryLines, ANDROID_LOG_DEBUG, "TarnMetadataRetriever",
                 "extractMetadata(Duration) : duration=90000, timeScale=600"),
          "the library's DEBUG line did not reach the sink");
    Check(!AnyTagged(gLibraryLines, "Host"), "the host's own lines reached the library's sink");
    Check(Logged(gPlatformLines, ANDROID_LOG_WARN, "Host", "before the library") &&
              Logged(gPlatformLines, ANDROID_LOG_WARN, "Host", "after the library"),
          "the host's lines did not reach liblog's logger");
    Check(!AnyTagged(gPlatformLines, "TarnMetadataRetriever"),
          "the library's lines went to the platform log, not to its sink");
    TARN::setLogSink(nullptr);
    return gFailures;
}
