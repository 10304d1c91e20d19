/*
 * Opens a retriever on a path or on a window of a descriptor, puts a fixed series of queries to it
 * and gathers the replies in one comparable value. Both entry points use a fresh retriever and
 * pass the result of opening it to AnswersOf, which asks nothing further unless that result is 1.
 * The stream operator gives the value a readable form.
 */
#include "tests/support/RetrieverAnswers.h"

#include "retriever/MetadataKeys.h"
#include "tests/support/RetrieverFixture.h"

namespace TARN::test {

std::ostream& operator<<(std::ostream& os, const RetrieverAnswers& a) {
    os << (a.opened ? "opened" : "refused") << "; keys";
    for (const std::string& key : a.keys) os << " [" << key << "]";
    os << "; titles";
    for (const std::string& title : a.titles) os << " [" << title << "]";
    // The icon is printed by size only, so two values that differ just in icon bytes print alike
    // though they compare unequal.
    os << "; icon of " << a.icon.size() << " bytes; duration " << a.duration << "/" << a.timescale
       << "; channels";
    for (int c : a.channels) os << " " << c;
    return os;
}

RetrieverAnswers AnswersOf(TarnMetadataRetriever& retriever, int opened) {
    RetrieverAnswers answers;
    answers.opened = opened == 1;
    if (!answers.opened) return answers;
    // The order of this list fixes the position of each answer, and comparison goes position by
    // position.
    for (int key : {kKeyDate, kKeyTitle, kKeyDuration, kKeyNumTracks, kKeyMimeType, kKeyHasAudio,
                    kKeyHasVideo, kKeyVideoWidth, kKeyVideoHeight, kKeyProtected}) {
        const char* value = retriever.extractMetadata(key);
        // The placeholder keeps later answers in their positions, and a null pointer must not
        // reach the string constructor.
        answers.keys.push_back(value != nullptr ? value : "(none)");
    }
    KelList<StringUTF16BE> titles;
    if (retriever.extractTarnMetadata(1, 0, &titles)) {
        for (unsigned i = 0; i < titles.Count(); ++i)
            answers.titles.push_back(AsciiOf(*titles.Get(i)));
    }
    KelList<ByteStream> artworks;
    if (retriever.extractTarnIconImage(0, &artworks) && artworks.Count() > 0) {
        answers.icon = BytesOf(*artworks.Get(0));
    }
    retriever.extractTarnMovieDurationAndTimescale(&answers.duration, &answers.timescale);
    const int tracks = static_cast<int>(retriever.getTarnMetadataTrackCount());
    // Track numbers start at 1 here, so the last one equals the count.
    for (int i = 1; i <= tracks; ++i) {
        TARN::Vector<StsdAtom::SampleEntry*>* entries = retriever.extractSampleEntries(i);
        if (entries == nullptr || entries->isEmpty() ||
            (*entries)[0]->type != StsdAtom::SampleEntry::TYPE_MP4_AUDIO) {
            // One entry is added per track whatever its kind: a video track followed by a stereo
            // audio track gives -1, 2.
            answers.channels.push_back(-1);
            continue;
        }
        // The downcast relies on the type check above.
        const auto* entry = static_cast<const StsdAtom::MP4AudioSampleEntry*>((*entries)[0]);
        answers.channels.push_back(static_cast<int>(entry->channelCount));
    }
    return answers;
}

RetrieverAnswers AnswersOfPath(const std::string& path) {
    TarnMetadataRetriever retriever;
    const int opened = retriever.setDataSource(path.c_str());
    return AnswersOf(retriever, opened);
}

RetrieverAnswers AnswersOfWindow(int fd, int64_t offset, int64_t length) {
    TarnMetadataRetriever retriever;
    const int opened = retriever.setDataSource(fd, offset, length);
    return AnswersOf(retriever, opened);
}

}  // namespace TARN::test
