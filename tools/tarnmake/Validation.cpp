/*
 * Opens one file up to three ways: parsed box by box as a MediaFile, and through the library with
 * its audio filter off and then on. Check runs the steps and gathers the warnings: a refusal by
 * the unfiltered retriever ends the run with the reason, otherwise titles, icons and hidden audio
 * tracks are checked in turn. The title check compares what the library reports with the records
 * found in the boxes, and the audio check compares the two retrievers. Library log lines go to a
 * sink that drops them while this runs.
 */
#include "tools/tarnmake/Validation.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "atoms/FormatConstants.h"
#include "atoms/ResultCodes.h"
#include "retriever/TarnHostHooks.h"
#include "retriever/TarnMetadataRetriever.h"
#include "retriever/TarnMetadataRetrieverInterface.h"
#include "tools/tarnmake/MediaFile.h"

namespace tarnmake {

namespace {

using Retriever = TARN::TarnMetadataRetrieverInterface;
using Property = TARN::MtdtAtom::Metadata::TrackProperty;

constexpr int kTitleType = TARN::MetadataType::kTitle;
constexpr int kIconType = TARN::MetadataType::kIconImage;
constexpr uint64_t kIconMinimumPixels = 19200;

// The library's log lines are not tarnmake's to print.
void DropLogLine(int, const char*, const char*) {}

// Returns an opened retriever, or null with the library's result code in `refusal`. The code stays
// 0 when the file is accepted or when no retriever could be made.
std::unique_ptr<Retriever> Open(const std::string& path, bool filtered, int* refusal) {
    // Set before create() and setDataSource(), so both run under the wanted filter setting.
    TARN::setProperty("debug.libtarnengine.filteraudio", filtered ? "1" : "0");
    std::unique_ptr<Retriever> retriever(Retriever::create());
    const bool accepted = retriever != nullptr && retriever->setDataSource(path.c_str()) == 1;
    *refusal = 0;
    // The code has to be read here: a refused retriever is destroyed when this function returns.
    if (!accepted && retriever != nullptr) TARN::LastParseResultOf(retriever.get(), refusal);
    return accepted ? std::move(retriever) : nullptr;
}

// Keeps the library's order and any duplicates, because CheckIcons uses a position in this list as
// the item index. A failed extraction gives an empty list, the same as no records.
std::vector<std::string> Languages(Retriever* retriever, int type) {
    std::vector<std::string> codes;
    TARN::KelList<TARN::LanguageISO6392T> list;
    if (!retriever->extractTarnMetadataLanguage(type, 0, &list)) return codes;
    for (unsigned i = 0; i < list.Count(); ++i) codes.emplace_back(list.Get(i)->code);
    return codes;
}

// The languages of the movie's records, read from the MTDT atom as written.
std::set<std::string> RecordLanguages(const MediaFile& written) {
    std::set<std::string> languages;
    for (BoxRef child : written.Moov().Children()) {
        if (!child.isUuid() || std::memcmp(child.extendedType(), TARN::kUsmtUuid.data(), 16) != 0)
            continue;
        BoxTree boxes;
        std::string ignored;
        boxes.Parse(child.payload(), &ignored);
        for (BoxRef box = boxes.First(); box; box = box.Next()) {
            if (!box.Is("MTDT")) continue;
            const ByteView payload = box.payload();
            const uint64_t count = ReadBE(payload, 0, 2);
            size_t at = 2;
            // Stops at the declared count or at the first record whose ten leading bytes do not
            // fit in the payload, so a count that is too large cannot cause a read past the end.
            for (uint64_t i = 0; i < count && at + 10 <= payload.size(); ++i) {
                const uint64_t size = ReadBE(payload, at, 2);
                // The mask clears the top bit and leaves 15 bits, three letters of five bits each.
                // The set keeps one entry for a language that several records use.
                languages.insert(
                    UnpackLanguage(static_cast<uint16_t>(ReadBE(payload, at + 6, 2) & 0x7FFF)));
                // Steps by the record's own size, but by no less than its ten leading bytes: a
                // size of 30 at offset 2 leads to offset 32, while a size of 0 leads to 12 instead
                // of reading the same record again.
                at += static_cast<size_t>(size < 10 ? 10 : size);
            }
        }
    }
    return languages;
}

// Goes through the set of record languages, so a language without a title is reported once however
// many records it has.
void CheckTitles(Retriever* plain, const MediaFile& written, std::vector<std::string>* warnings) {
    const std::vector<std::string> titled = Languages(plain, kTitleType);
    for (const std::string& language : RecordLanguages(written)) {
        if (language == "und") continue;  // no device is set to it
        bool found = false;
        for (const std::string& t : titled) found |= t == language;
        if (!found) {
            warnings->push_back("language " + language +
                                " has records but no title: a device set to it shows the "
                                "English title, or the first");
        }
    }
}

void CheckIcons(Retriever* plain, std::vector<std::string>* warnings) {
    const std::vector<std::string> languages = Languages(plain, kIconType);
    // The position in the language list doubles as the item number passed to extractTarnIconImage.
    for (size_t item = 0; item < languages.size(); ++item) {
        TARN::KelList<TARN::ByteStream> artworks;
        if (!plain->extractTarnIconImage(static_cast<int>(item), &artworks)) continue;
        for (unsigned k = 0; k < artworks.Count(); ++k) {
            const TARN::ByteStream* art = artworks.Get(k);
            const uint8_t* b = art->Ref();
            const std::string which = "icon " + std::to_string(k) + " of the " + languages[item] +
                                      " icon record " + std::to_string(item);
            static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
            // The size test comes first so that neither comparison reads past a short artwork. The
            // 24 bytes are the 8-byte PNG signature, the IHDR chunk's length and type at 8 and 12,
            // and the width and height at 16 and 20.
            if (art->Size() < 24 || std::memcmp(b, kPng, 8) != 0 ||
                std::memcmp(b + 12, "IHDR", 4) != 0) {
                warnings->push_back(which + " is not a PNG: a device shows only PNG icons");
                continue;
            }
            const ByteView header(b, 24);
            // Held in 64 bits so that the product of two 32-bit sides cannot overflow. 160x120
            // gives exactly 19,200 and passes; 100x100 gives 10,000 and is reported.
            const uint64_t width = ReadBE(header, 16, 4);
            const uint64_t height = ReadBE(header, 20, 4);
            if (width * height < kIconMinimumPixels) {
                warnings->push_back(which + " is " + std::to_string(width) + "x" +
                                    std::to_string(height) +
                                    ", below the 19,200 pixels a "
                                    "device needs to pick it");
            }
        }
    }
}

// Looks at the first sample entry only and gives 0 when there is none or it is not MP4 audio. The
// type test is what makes the downcast below valid.
uint32_t ChannelsOf(Retriever* retriever, int index) {
    TARN::Vector<TARN::StsdAtom::SampleEntry*>* entries = retriever->extractSampleEntries(index);
    if (entries == nullptr || entries->size() == 0) return 0;
    const TARN::StsdAtom::SampleEntry* entry = (*entries)[0];
    if (entry->type != TARN::StsdAtom::SampleEntry::TYPE_MP4_AUDIO) return 0;
    return static_cast<const TARN::StsdAtom::MP4AudioSampleEntry*>(entry)->channelCount;
}

void CheckHiddenAudio(Retriever* plain, Retriever* filteredRetriever,
                      std::vector<std::string>* warnings) {
    if (TARN::PlainRetrieverOf(filteredRetriever) != nullptr) return;  // it shows every track
    // Holds track numbers as the unfiltered retriever counts them, from 1. The filtered one
    // numbers its own tracks, so each is mapped back before the two can be compared.
    std::set<int> visible;
    for (uint32_t v = 1; v <= filteredRetriever->getTarnMetadataTrackCount(); ++v) {
        visible.insert(TARN::OriginalTrackIndexOf(filteredRetriever, static_cast<int>(v)));
    }
    const int count = static_cast<int>(plain->getTarnMetadataTrackCount());
    for (int i = 1; i <= count; ++i) {
        const Property* p = plain->extractTarnTrackProperty(i);
        if (p == nullptr || p->trackType != Property::TRACK_TYPE_AUDIO || visible.count(i))
            continue;
        // Copied out before the loop below queries the same retriever again, so the message does
        // not depend on what `p` points to after those calls.
        const std::string language = p->language.code;
        const uint32_t trackId = p->trackId;
        const uint32_t channels = ChannelsOf(plain, i);
        std::string shown;
        for (int k : visible) {
            const Property* q = plain->extractTarnTrackProperty(k);
            if (q != nullptr && q->trackType == Property::TRACK_TYPE_AUDIO &&
                language == q->language.code) {
                // Names the visible audio track that shares the hidden one's language. If tracks 2
                // and 3 are both "eng" audio and `visible` is {1, 3}, track 2 is reported and
                // track 3 is named here. With no match the text stays empty and the message leaves
                // that part out.
                shown = "track " + std::to_string(q->trackId) + " (" +
                        std::to_string(ChannelsOf(plain, k)) + " channels)";
            }
        }
        warnings->push_back("audio track " + std::to_string(trackId) + " (" + language + ", " +
                            std::to_string(channels) +
                            " channels) is hidden by the audio "
                            "filter, which shows one audio track per language" +
                            (shown.empty() ? "" : ": " + shown + " for " + language) +
                            "; give the track another language to show both");
    }
}

// Why the library refuses a file whose audio configuration it does not take, by track.
void ExplainAudioRefusal(const MediaFile& written, const std::string& sourceName,
                         std::vector<std::string>* warnings) {
    for (const MediaTrack& track : written.tracks) {
        if (track.sampleEntry != "mp4a") continue;
        const std::string layout = DescribeAudioConfig(track.audioConfig);
        // Matches on the wording DescribeAudioConfig produces, so a change to that text must be
        // made here too, or the advice is no longer given.
        if (layout.find("channel configuration 0") == std::string::npos &&
            layout.find("object type 31") == std::string::npos) {
            continue;
        }
        warnings->push_back(
            "audio track " + std::to_string(track.trackId) + ": " + layout +
            "; the library takes a program_config_element only for 5.1 (one front single, one "
            "front pair, one back pair and one LFE element, at 48 or 24 kHz); re-encode it "
            "with a channel configuration, for example: ffmpeg -i " +
            sourceName + " -map 0 -c copy -c:a aac -ac 6 OUT.mp4");
    }
}

// Declared ahead because ValidateWritten calls it before its definition below.
std::vector<std::string> Check(const std::string& path, const std::string& sourceName);

}  // namespace

std::vector<std::string> ValidateWritten(const std::string& path, const std::string& sourceName) {
    TARN::setLogSink(DropLogLine);
    // Kept in a local so that the sink is cleared only after Check has ended. Its retrievers are
    // destroyed inside Check, while the sink is still set.
    std::vector<std::string> problems = Check(path, sourceName);
    TARN::setLogSink(nullptr);
    return problems;
}

namespace {

std::vector<std::string> Check(const std::string& path, const std::string& sourceName) {
    std::vector<std::string> warnings;
    MediaFile written;
    std::string error;
    // A failed parse is not reported as such; it only turns off the steps that need `written`, the
    // title check and the audio advice.
    const bool readable = OpenMedia(path, &written, &error);
    int refusal = 0;
    std::unique_ptr<Retriever> plain = Open(path, false, &refusal);
    if (plain == nullptr) {
        // A code without a table entry gives null, and the message then shows the number alone.
        const TARN::ResultCodeInfo* info = TARN::LookupResultCode(refusal);
        warnings.push_back("the library refuses the file (result " + std::to_string(refusal) +
                           (info != nullptr
                                ? std::string(", ") + info->name + ": " + info->description
                                : std::string()) +
                           "): a device shows nothing of it");
        if (refusal == TARN::kResultMp4a && readable) {
            ExplainAudioRefusal(written, sourceName, &warnings);
        }
        return warnings;
    }
    std::unique_ptr<Retriever> filtered = Open(path, true, &refusal);
    if (readable) CheckTitles(plain.get(), written, &warnings);
    CheckIcons(plain.get(), &warnings);
    // When the filtered open fails there is nothing to compare, so this check is skipped and the
    // other warnings stand.
    if (filtered != nullptr) CheckHiddenAudio(plain.get(), filtered.get(), &warnings);
    return warnings;
}

}  // namespace

}  // namespace tarnmake
