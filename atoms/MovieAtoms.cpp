// moov and its movie header, movie-extends atom and movie-extends header.

#include "atoms/ChildWalk.h"
#include "atoms/FormatConstants.h"
#include "atoms/FullAtomFields.h"
#include "atoms/TarnAtoms.h"
#include "base/TreePool.h"

namespace TARN {

namespace {

// Parses the movie-level containers and their headers. Each container's Parse drops earlier
// results, then walks its children: repeated kinds are appended to a list, the rest are offered to
// single owned slots through TakeFirstOfKind. Header parsers check the payload size before
// reading, choose field widths by version and skip trailing bytes, so the parent's walk resumes at
// the next child. The track-extends defaults are the exception: an unreadable one is dropped
// without failing the walk.
constexpr ChildWalkRules kMoovRules{kResultMoov, kResultMoov, FitCheck::kAfterChild, true};
constexpr ChildWalkRules kMvexRules{kResultMvex, kResultMvex, FitCheck::kAfterChild, false};

constexpr uint32_t kMvhdFields = 100;
// Version 1 widens creation time, modification time and duration from 4 to 8 bytes, adding 12 to
// the 100.
constexpr uint32_t kMvhdFieldsVersion1 = 112;
constexpr uint32_t kMehdFields = 8;
constexpr uint32_t kMehdFieldsVersion1 = 12;

}  // namespace

bool MoovAtom::IsThisAtom(const char* type) { return IsAtomType(type, "moov"); }

MoovAtom::MoovAtom()
    : traks(TreePool::New<KelList<TrakAtom>>()), usmt(nullptr), mvhd(nullptr), mvex(nullptr) {}

MoovAtom::~MoovAtom() {
    Clear();
    TreePool::Delete(traks);
}

// Serves both the destructor and a repeated Parse, so the pointers are nulled after deletion. The
// track list is emptied but kept for reuse, and may be null here because Parse calls this before
// checking it.
void MoovAtom::Clear() {
    delete usmt;
    delete mvhd;
    delete mvex;
    usmt = nullptr;
    mvhd = nullptr;
    mvex = nullptr;
    if (traks != nullptr) traks->Clear();
}

int MoovAtom::Parse(TarnFile* file, uint32_t size) {
    Clear();
    if (traks == nullptr) return kResultMoov;
    const int result = WalkChildren(file, size, kMoovRules, [&](const ChildAtom& child) {
        if (TrakAtom::IsThisAtom(child.type)) {
            // The track is parsed in place as the list's last item, so one that fails stays in the
            // list while its result goes to the walk.
            if (!traks->AddNew()) return ChildOutcome::Parsed(kResultMoov);
            return ChildOutcome::Parsed(traks->Last()->Parse(file, child.size));
        }
        return TakeFirstOfKind(file, child, kResultMoov, usmt, mvhd, mvex);
    });
    if (result != kResultOk) return result;
    // A movie without a single track is refused, even when its children were walked without error.
    return traks->Count() == 0 ? kResultMoov : kResultOk;
}

bool MvhdAtom::IsThisAtom(const char* type) { return IsAtomType(type, "mvhd"); }

MvhdAtom::MvhdAtom()
    : version(0),
      flags(0),
      creationTime32(0),
      modificationTime32(0),
      timescale(0),
      duration32(0),
      rate(0),
      volume(0),
      matrix{},
      preDefined{},
      nextTrackId(0),
      creationTime(0),
      modificationTime(0),
      duration(0) {}

int MvhdAtom::Parse(TarnFile* file, uint32_t size) {
    if (size < kMvhdFields) return kResultMvhd;
    if (!ReadVersionAndFlags(file, &version, &flags)) return kResultMvhd;
    // Any version other than 1 is read with the 4-byte layout.
    const bool isVersion1 = version == 1;
    if (isVersion1 && size < kMvhdFieldsVersion1) return kResultMvhd;
    // The fields are read in stored order and the chain stops at the first failure, which may
    // leave earlier members already filled.
    const bool read =
        ReadVersionedField(file, isVersion1, &creationTime32, &creationTime) &&
        ReadVersionedField(file, isVersion1, &modificationTime32, &modificationTime) &&
        file->ReadValue(&timescale, 4) &&
        ReadVersionedField(file, isVersion1, &duration32, &duration) && file->ReadValue(&rate, 4) &&
        file->ReadValue(&volume, 2) && file->SkipAtom(10) &&
        file->ReadBuffer(matrix, sizeof(matrix)) &&
        file->ReadBuffer(preDefined, sizeof(preDefined)) && file->ReadValue(&nextTrackId, 4) &&
        SkipTrailingBytes(file, size, isVersion1 ? kMvhdFieldsVersion1 : kMvhdFields);
    if (!read) return kResultMvhd;
    // A version 1 header is written for a fine timescale or a long duration as much as for a
    // late date: its creation time, when it fits, is the one the date reads.
    if (isVersion1 && creationTime <= UINT32_MAX) {
        // The version 1 read fills only the 64-bit member. A creation time of 3000000000 is
        // copied, while 5000000000 exceeds 32 bits and leaves this field as it was.
        creationTime32 = static_cast<uint32_t>(creationTime);
    }
    return kResultOk;
}

bool MvexAtom::IsThisAtom(const char* type) { return IsAtomType(type, "mvex"); }

MvexAtom::~MvexAtom() { delete mehd; }

int MvexAtom::Parse(TarnFile* file, uint32_t size) {
    delete mehd;
    mehd = nullptr;
    trexs.Clear();
    return WalkChildren(file, size, kMvexRules, [&](const ChildAtom& child) {
        if (TrexAtom::IsThisAtom(child.type)) {
            // Only the fragment durations read a trex: one that cannot be read is dropped,
            // and the walk goes on at its end.
            const int64_t start = file->Tell();
            // Read into a local first, so an entry joins the list only once its fields are
            // complete.
            TrexAtom trex;
            if (trex.Read(file, child.size)) {
                if (!trexs.AddNew()) return ChildOutcome::Parsed(kResultMvex);
                *trexs.Last() = trex;
            }
            // Read stops 16 bytes into the payload, or sooner on failure, so the position is set
            // from the start: a payload of 24 starting at 1000 resumes at 1024.
            const bool atItsEnd = file->SeekFromTop(start + child.size);
            return ChildOutcome::Parsed(atItsEnd ? kResultOk : kResultMvex);
        }
        return TakeFirstOfKind(file, child, kResultMvex, mehd);
    });
}

// Returns the first entry for the track, or null when there is none. The pointer refers into the
// list, so it must not be kept across another Parse, which clears it.
const TrexAtom* MvexAtom::TrexOf(uint32_t trackId) const {
    for (unsigned i = 0; i < trexs.Count(); ++i) {
        if (trexs.Get(i)->trackId == trackId) return trexs.Get(i);
    }
    return nullptr;
}

bool TrexAtom::IsThisAtom(const char* type) { return IsAtomType(type, "trex"); }

// Returns 1 when read and 0 when not, unlike the Parse methods with their result codes. All 24
// bytes must be present, though only the track id and default duration are kept.
int TrexAtom::Read(TarnFile* file, uint32_t size) {
    constexpr uint32_t kTrexFields = 24;
    uint8_t version = 0;
    uint32_t flags = 0;
    return size >= kTrexFields && ReadVersionAndFlags(file, &version, &flags) &&
                   file->ReadValue(&trackId, 4) && file->SkipAtom(4) &&
                   file->ReadValue(&defaultSampleDuration, 4)
               ? 1
               : 0;
}

bool MehdAtom::IsThisAtom(const char* type) { return IsAtomType(type, "mehd"); }

int MehdAtom::Parse(TarnFile* file, uint32_t size) {
    if (size < kMehdFields) return kResultMehd;
    if (!ReadVersionAndFlags(file, &version, &flags)) return kResultMehd;
    if (version != 1) {
        if (!file->ReadValue(&fragmentDuration, 4)) return kResultMehd;
        return SkipTrailingBytes(file, size, kMehdFields) ? kResultOk : kResultMehd;
    }
    // Version 1 holds 8 bytes; the duration query counts in 32 bits, so larger values saturate.
    uint64_t wide = 0;
    // The first size check guarantees only 8 bytes, so the 12 of version 1 need their own.
    if (size < kMehdFieldsVersion1 || !file->ReadValue(&wide, 8)) return kResultMehd;
    // A duration of 0x100000000 becomes 0xFFFFFFFF; a plain cast would turn it into 0.
    fragmentDuration = wide > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(wide);
    return SkipTrailingBytes(file, size, kMehdFieldsVersion1) ? kResultOk : kResultMehd;
}

}  // namespace TARN
