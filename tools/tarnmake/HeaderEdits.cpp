#include "tools/tarnmake/HeaderEdits.h"

#include <vector>

namespace tarnmake {

namespace {

// The three headers share their start: version and flags (4 bytes), the creation and
// modification times (4 bytes each in version 0, 8 in version 1), then fields of fixed width
// (`fixed` bytes) and a duration of the times' width.
struct HeaderLayout {
    const char* type;
    size_t fixed;  // between the modification time and the duration
};

constexpr HeaderLayout kMvhd{"mvhd", 4};  // timescale
constexpr HeaderLayout kTkhd{"tkhd", 8};  // track ID, reserved
constexpr HeaderLayout kMdhd{"mdhd", 4};  // timescale

bool Fits32(const std::optional<uint64_t>& time) { return !time || *time <= UINT32_MAX; }

// A version 0 header as a version 1 one: its times and duration widened to 64 bits.
void Widen(const HeaderLayout& layout, std::vector<uint8_t>* p) {
    const uint64_t creation = ReadBE(*p, 4, 4);
    const uint64_t modification = ReadBE(*p, 8, 4);
    const size_t durationAt = 12 + layout.fixed;
    const uint64_t duration = ReadBE(*p, durationAt, 4);
    std::vector<uint8_t> wide(p->begin(), p->begin() + 4);
    wide[0] = 1;
    wide.resize(20);
    WriteBE(&wide, 4, 8, creation);
    WriteBE(&wide, 12, 8, modification);
    wide.insert(wide.end(), p->begin() + 12, p->begin() + static_cast<long>(durationAt));
    const size_t wideDurationAt = wide.size();
    wide.resize(wideDurationAt + 8);
    // A duration of all ones is "unknown" in either width.
    WriteBE(&wide, wideDurationAt, 8, duration == UINT32_MAX ? UINT64_MAX : duration);
    wide.insert(wide.end(), p->begin() + static_cast<long>(durationAt + 4), p->end());
    *p = std::move(wide);
}

bool EditTimes(const HeaderLayout& layout, const HeaderEdits& edits, std::vector<uint8_t>* payload,
               std::string* error) {
    std::vector<uint8_t>& p = *payload;
    if (p.size() < 16 + layout.fixed || (p[0] == 1 && p.size() < 28 + layout.fixed)) {
        *error = std::string("a '") + layout.type + "' atom is shorter than its version says";
        return false;
    }
    if (p[0] == 0 && !(Fits32(edits.creationTime) && Fits32(edits.modificationTime))) {
        Widen(layout, &p);
    }
    const size_t width = p[0] == 1 ? 8 : 4;
    if (edits.creationTime) WriteBE(&p, 4, width, *edits.creationTime);
    if (edits.modificationTime) WriteBE(&p, 4 + width, width, *edits.modificationTime);
    return true;
}

std::vector<uint8_t> PayloadOf(BoxRef box) {
    const ByteView p = box.payload();
    return std::vector<uint8_t>(p.data(), p.data() + p.size());
}

uint16_t PackedLanguage(const std::string& code) {
    uint16_t packed = 0;
    for (char letter : code) {
        packed = static_cast<uint16_t>((packed << 5) | ((letter - 0x60) & 0x1F));
    }
    return packed;
}

}  // namespace

bool ApplyHeaderEdits(const HeaderEdits& edits, BoxTree* moovTree, std::string* error) {
    const BoxRef moov = moovTree->First();
    if (!moov) return true;
    const bool times = edits.creationTime || edits.modificationTime;
    BoxEdit edit(*moovTree, false);
    auto editTimes = [&](const HeaderLayout& layout, BoxRef header) {
        std::vector<uint8_t> payload = PayloadOf(header);
        if (!EditTimes(layout, edits, &payload, error)) return false;
        edit.Replace(header, layout.type, std::move(payload));
        return true;
    };
    if (const BoxRef mvhd = moov.Child("mvhd"); times && mvhd && !editTimes(kMvhd, mvhd)) {
        return false;
    }
    for (BoxRef trak : moov.Children()) {
        if (!trak.Is("trak")) continue;
        const BoxRef tkhd = trak.Child("tkhd");
        const BoxRef mdia = trak.Child("mdia");
        const BoxRef mdhd = mdia ? mdia.Child("mdhd") : BoxRef();
        if (times && tkhd && !editTimes(kTkhd, tkhd)) return false;
        if (!tkhd || !mdhd) {
            if (times && mdhd && !editTimes(kMdhd, mdhd)) return false;
            continue;
        }
        const bool v1 = ReadBE(tkhd.payload(), 0, 1) == 1;
        const auto language =
            edits.languages.find(static_cast<uint32_t>(ReadBE(tkhd.payload(), v1 ? 20 : 12, 4)));
        if (!times && language == edits.languages.end()) continue;
        std::vector<uint8_t> media = PayloadOf(mdhd);
        if (times && !EditTimes(kMdhd, edits, &media, error)) return false;
        if (language != edits.languages.end()) {
            const size_t at = ReadBE(media, 0, 1) == 1 ? 32 : 20;
            if (media.size() < at + 2) {
                *error = "an 'mdhd' atom is shorter than its language field";
                return false;
            }
            WriteBE(&media, at, 2, PackedLanguage(language->second));
        }
        edit.Replace(mdhd, "mdhd", std::move(media));
    }
    // The edited atom is split again, so that what follows sees the new sizes.
    std::vector<uint8_t> bytes;
    edit.AppendTo(moov, &bytes);
    return moovTree->Parse(std::move(bytes), error);
}

}  // namespace tarnmake
