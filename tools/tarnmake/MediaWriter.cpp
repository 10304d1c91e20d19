#include "tools/tarnmake/MediaWriter.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>

#include "authoring/TarnWriter.h"

namespace tarnmake {

namespace {

constexpr size_t kCopyBuffer = 1 << 20;
constexpr uint64_t kMaxHeldAtom = uint64_t{64} << 20;  // a moof or an mfra read whole

// Where an input offset lands in the output; false with a reason.
using OffsetMap = std::function<bool(uint64_t from, uint64_t* to, std::string* error)>;

// Only kCopy takes its bytes from the input; the other three come from buffers that Run builds. A
// moof or an mfra is also a kCopy, and WriteSegment singles it out by its type.
enum class Piece { kCopy, kMoov, kProf, kMtsd };

struct Segment {
    Piece piece = Piece::kCopy;
    size_t atom = 0;  // kCopy: the input atom
    // Order sets this for a kCopy; for the other pieces Layout fills it in again on each round,
    // since the moov's size may change between rounds.
    uint64_t size = 0;
    uint64_t at = 0;  // offset in the output
};

// PROF and MTSD atoms already in the input are left out by Order, so the output carries the new
// ones and not a second set.
bool IsVendorAtom(const TopLevelAtom& atom) {
    return atom.Is("uuid") &&
           (std::memcmp(atom.extendedType.data(), TARN::kProfUuid.data(), 16) == 0 ||
            std::memcmp(atom.extendedType.data(), TARN::kMtsdUuid.data(), 16) == 0);
}

bool IsUsmt(BoxRef box) {
    return box.isUuid() && std::memcmp(box.extendedType(), TARN::kUsmtUuid.data(), 16) == 0;
}

std::vector<uint8_t> UsmtAtom(const TARN::UserMetadata& metadata) {
    TARN::TarnWriter w;
    TARN::WriteUsmt(w, metadata);
    return w.Data();
}

// Moves every chunk offset of a stco or co64; an stco whose offsets pass 4 GiB becomes a co64.
bool MoveChunkOffsets(BoxRef table, const OffsetMap& map, BoxEdit* edit, std::string* error) {
    const bool wide = table.Is("co64");
    const size_t width = wide ? 8 : 4;
    const ByteView p = table.payload();
    const uint64_t count = ReadBE(p, 4, 4);
    if (p.size() < 8 || count > (p.size() - 8) / width) {
        *error = "a " + table.type() + " atom counts more chunk offsets than it holds";
        return false;
    }
    std::vector<uint64_t> offsets(static_cast<size_t>(count));
    bool pastFourGiB = false;
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (!map(ReadBE(p, 8 + i * width, width), &offsets[i], error)) return false;
        pastFourGiB |= offsets[i] > UINT32_MAX;
    }
    const size_t newWidth = wide || pastFourGiB ? 8 : 4;
    std::vector<uint8_t> moved(p.data(), p.data() + p.size());
    moved.resize(8 + offsets.size() * newWidth);
    for (size_t i = 0; i < offsets.size(); ++i) {
        WriteBE(&moved, 8 + i * newWidth, newWidth, offsets[i]);
    }
    edit->Replace(table, newWidth == 8 ? "co64" : "stco", std::move(moved));
    return true;
}

// Whether the bytes of an atom that is not split (a sample description, user data, an
// unknown atom) hold what looks like a chunk offset table: its type, after a size that fits.
bool HidesChunkOffsets(ByteView p) {
    for (const char* type : {"stco", "co64"}) {
        const uint8_t* from = p.data();
        const uint8_t* end = p.data() + p.size();
        while (end - from >= 4) {
            const void* found = memmem(from, static_cast<size_t>(end - from), type, 4);
            if (found == nullptr) break;
            const uint8_t* at = static_cast<const uint8_t*>(found);
            const size_t start = static_cast<size_t>(at - p.data());
            if (start >= 4) {
                const uint64_t size = ReadBE(p, start - 4, 4);
                if (size >= 16 && size <= p.size() - (start - 4)) return true;
            }
            from = at + 1;
        }
    }
    return false;
}

// A reader takes a track's chunk offset table from under any container it descends into:
// every table in the containers of the movie atom is moved, and an atom tarnmake does not split
// that seems to hold one refuses the file.
bool CheckNoHiddenChunkOffsets(BoxRef box, const std::string& path, std::string* error) {
    if (box.isContainer()) {
        for (BoxRef child : box.Children()) {
            if (!CheckNoHiddenChunkOffsets(child, path + "/" + child.type(), error)) return false;
        }
        return true;
    }
    if (box.Is("stco") || box.Is("co64") || !HidesChunkOffsets(box.payload())) return true;
    *error = "a chunk offset table lies inside the '" + path +
             "' atom, where tarnmake cannot move it; a reader that finds it would read the wrong "
             "media";
    return false;
}

bool MoveEveryChunkOffsetTable(BoxRef box, const OffsetMap& map, BoxEdit* edit,
                               std::string* error) {
    if (box.Is("stco") || box.Is("co64")) return MoveChunkOffsets(box, map, edit, error);
    for (BoxRef child : box.Children()) {
        if (!MoveEveryChunkOffsetTable(child, map, edit, error)) return false;
    }
    return true;
}

// The moov as written: without the USMT atoms it had, with its chunk offsets moved and the
// new user metadata. Every size is written in 32 bits: the library reads only those inside the
// movie atom, and the rebuilt movie atom is always under 4 GiB.
bool EditMoov(const MediaFile& media, const TarnAtoms& atoms, const OffsetMap& map, BoxEdit* edit,
              uint64_t* size, std::string* error) {
    const BoxRef moov = media.Moov();
    for (BoxRef child : moov.Children()) {
        if (IsUsmt(child)) edit->Remove(child);
        if (!child.Is("trak")) continue;
        for (BoxRef grandchild : child.Children()) {
            if (IsUsmt(grandchild)) edit->Remove(grandchild);
        }
    }
    if (!MoveEveryChunkOffsetTable(moov, map, edit, error)) return false;
    for (BoxRef trak : moov.Children()) {
        if (!trak.Is("trak")) continue;
        const BoxRef tkhd = trak.Child("tkhd");
        if (!tkhd) continue;
        const bool v1 = ReadBE(tkhd.payload(), 0, 1) == 1;
        const uint32_t trackId = static_cast<uint32_t>(ReadBE(tkhd.payload(), v1 ? 20 : 12, 4));
        const auto found = atoms.tracks.find(trackId);
        if (found != atoms.tracks.end()) edit->Append(trak, UsmtAtom(found->second));
    }
    if (atoms.movie) edit->Append(moov, UsmtAtom(*atoms.movie));
    *size = edit->SizeOf(moov);
    if (*size > UINT32_MAX) {
        *error = "the new moov atom would pass 4 GiB";
        return false;
    }
    return true;
}

// The base_data_offset of every tfhd that carries one.
bool MoveFragmentOffsets(BoxRef moof, const OffsetMap& map, BoxEdit* edit, std::string* error) {
    for (BoxRef traf : moof.Children()) {
        if (!traf.Is("traf")) continue;
        const BoxRef tfhd = traf.Child("tfhd");
        if (!tfhd || (ReadBE(tfhd.payload(), 1, 3) & 1) == 0) continue;
        const ByteView p = tfhd.payload();
        uint64_t moved = 0;
        if (p.size() < 16) {
            *error = "a tfhd is shorter than its base_data_offset";
            return false;
        }
        if (!map(ReadBE(p, 8, 8), &moved, error)) return false;
        std::vector<uint8_t> payload(p.data(), p.data() + p.size());
        WriteBE(&payload, 8, 8, moved);
        edit->Replace(tfhd, "tfhd", std::move(payload));
    }
    return true;
}

// The moof_offset of every tfra entry.
bool MoveRandomAccessOffsets(BoxRef mfra, const OffsetMap& map, BoxEdit* edit, std::string* error) {
    for (BoxRef tfra : mfra.Children()) {
        if (!tfra.Is("tfra")) continue;
        const ByteView view = tfra.payload();
        const bool v1 = ReadBE(view, 0, 1) == 1;
        const uint64_t sizes = ReadBE(view, 8, 4);
        const size_t width = v1 ? 8 : 4;
        const size_t entry =
            2 * width + static_cast<size_t>(((sizes >> 4) & 3) + ((sizes >> 2) & 3) + (sizes & 3)) +
            3;
        const uint64_t count = ReadBE(view, 12, 4);
        if (view.size() < 16 || count > (view.size() - 16) / entry) {
            *error = "a tfra atom counts more entries than it holds";
            return false;
        }
        std::vector<uint8_t> p(view.data(), view.data() + view.size());
        for (size_t i = 0; i < count; ++i) {
            const size_t at = 16 + i * entry + width;
            uint64_t moved = 0;
            if (!map(ReadBE(p, at, width), &moved, error)) return false;
            if (!v1 && moved > UINT32_MAX) {
                *error = "a version 0 tfra cannot hold a moof offset past 4 GiB";
                return false;
            }
            WriteBE(&p, at, width, moved);
        }
        edit->Replace(tfra, "tfra", std::move(p));
    }
    return true;
}

class Writer {
  public:
    Writer(const MediaFile& media, const TarnAtoms& atoms, bool faststart, tarntools::ByteSink* out)
        : mMedia(media), mAtoms(atoms), mFaststart(faststart), mOut(out) {}

    bool Run(std::string* error) {
        TARN::TarnWriter prof;
        TARN::WriteProf(prof, mAtoms.prof);
        mProf = prof.Data();
        // The MTSD atom is written from the artworks themselves: its header, then each one.
        if (!mAtoms.artworks.empty()) {
            TARN::TarnWriter header;
            TARN::WriteMtsd(header, {});
            mMtsd = header.Data();
            mMtsdSize = mMtsd.size();
            for (const TARN::ByteVector& artwork : mAtoms.artworks) mMtsdSize += artwork.size();
            WriteBE(&mMtsd, 0, 4, mMtsdSize);
        }
        if (!CheckNoHiddenChunkOffsets(mMedia.Moov(), "moov", error)) return false;
        Order();
        // The moov's size depends on the offsets (an stco may widen), and the offsets on the
        // moov's size when it stands before the media: lay out until the size holds.
        const OffsetMap same = [](uint64_t from, uint64_t* to, std::string*) {
            *to = from;
            return true;
        };
        if (!BuildMoov(same, error)) return false;
        const OffsetMap moved = [this](uint64_t from, uint64_t* to, std::string* why) {
            return Map(from, to, why);
        };
        for (int round = 0;; ++round) {
            const uint64_t size = mMoovSize;
            Layout();
            if (!BuildMoov(moved, error)) return false;
            if (mMoovSize == size) break;
            if (round == 3) {
                *error = "the moov atom's size does not settle";
                return false;
            }
        }
        std::vector<uint8_t> buffer(kCopyBuffer);
        for (const Segment& segment : mSegments) {
            if (!WriteSegment(segment, moved, &buffer, error)) return false;
        }
        return true;
    }

  private:
    bool BuildMoov(const OffsetMap& map, std::string* error) {
        mMoovEdit = std::make_unique<BoxEdit>(mMedia.moovTree, false);
        return EditMoov(mMedia, mAtoms, map, mMoovEdit.get(), &mMoovSize, error);
    }

    // Keeps the input's order and places moov, PROF and MTSD side by side. For ftyp, free, mdat,
    // moov that gives ftyp, free, mdat, moov, PROF, MTSD, or with faststart ftyp, moov, PROF,
    // MTSD, free, mdat.
    void Order() {
        auto tarnAtoms = [this](std::vector<Segment>* into, size_t at) {
            std::vector<Segment> pieces{{Piece::kMoov}, {Piece::kProf}};
            if (!mMtsd.empty()) pieces.push_back({Piece::kMtsd});
            into->insert(into->begin() + static_cast<long>(at), pieces.begin(), pieces.end());
        };
        size_t afterFtyp = 0;
        for (size_t i = 0; i < mMedia.atoms.size(); ++i) {
            const TopLevelAtom& atom = mMedia.atoms[i];
            if (i == mMedia.moovIndex) {
                if (!mFaststart) tarnAtoms(&mSegments, mSegments.size());
                // The input's moov never becomes a kCopy segment, so Map refuses an offset that
                // points into it.
                continue;
            }
            if (IsVendorAtom(atom)) continue;
            mSegments.push_back({Piece::kCopy, i, atom.size});
            // A position in mSegments, not in the input's atoms, taken after the first ftyp. It
            // stays 0 without an ftyp, and faststart then puts the new atoms at the very front.
            if (atom.Is("ftyp") && afterFtyp == 0) afterFtyp = mSegments.size();
        }
        // The new atoms go before the input's last atom, so an atom of size 0 (to the end of
        // the file) still ends the output.
        if (mFaststart) tarnAtoms(&mSegments, afterFtyp);
    }

    void Layout() {
        uint64_t at = 0;
        mOutputAt.assign(mMedia.atoms.size(), UINT64_MAX);
        for (Segment& s : mSegments) {
            if (s.piece == Piece::kMoov) s.size = mMoovSize;
            if (s.piece == Piece::kProf) s.size = mProf.size();
            if (s.piece == Piece::kMtsd) s.size = mMtsdSize;
            s.at = at;
            if (s.piece == Piece::kCopy) mOutputAt[s.atom] = s.at;
            at += s.size;
        }
    }

    // Shifts an offset by as much as the atom around it has moved. If an mdat at 32 in the input
    // is laid out at 1232, offset 40 becomes 1232 + (40 - 32) = 1240.
    bool Map(uint64_t from, uint64_t* to, std::string* error) const {
        const std::vector<TopLevelAtom>& atoms = mMedia.atoms;
        // Finds the first atom that starts after the offset, so the one before it is the only
        // candidate. This needs the atoms sorted by offset.
        auto after =
            std::upper_bound(atoms.begin(), atoms.end(), from,
                             [](uint64_t v, const TopLevelAtom& a) { return v < a.offset; });
        // Refuses an offset before the first atom, in a gap between atoms, or at or past the end
        // of the last one. An offset where one atom ends and the next begins belongs to the next.
        if (after == atoms.begin() || from >= (after - 1)->offset + (after - 1)->size) {
            *error = "an offset (" + std::to_string(from) + ") points past the end of the input";
            return false;
        }
        const size_t index = static_cast<size_t>(after - 1 - atoms.begin());
        const TopLevelAtom& atom = atoms[index];
        if (mOutputAt[index] == UINT64_MAX) {
            *error = "an offset (" + std::to_string(from) + ") points into the '" + atom.type +
                     "' atom that tarnmake replaces";
            return false;
        }
        *to = mOutputAt[index] + (from - atom.offset);
        return true;
    }

    // The input's reason as a message: "IN ended early: it was N bytes, now M" for an input
    // another program shrank, "cannot read IN: ..." otherwise. Always false.
    bool ReadFailure(std::string* error) const {
        const bool shrank = error->rfind("ended early", 0) == 0;
        *error = (shrank ? mMedia.file.Path() + " " : "cannot read " + mMedia.file.Path() + ": ") +
                 *error;
        return false;
    }

    // Streams a byte range of the input through the buffer; holes stay holes.
    bool Copy(uint64_t from, uint64_t size, std::vector<uint8_t>* buffer, std::string* error) {
        const uint64_t end = from + size;
        while (from < end) {
            uint64_t data = 0;
            if (!mMedia.file.NextData(from, &data, error)) return ReadFailure(error);
            data = std::min(end, data);
            if (data > from) {
                if (!mOut->WriteHole(data - from, error)) return false;
                from = data;
                continue;
            }
            const uint64_t run = std::min(end, std::max(from + 1, mMedia.file.NextHole(from)));
            const size_t n = static_cast<size_t>(std::min<uint64_t>(run - from, buffer->size()));
            if (!mMedia.file.ReadAt(from, buffer->data(), n, error)) return ReadFailure(error);
            if (!mOut->Write(buffer->data(), n, error)) return false;
            from += n;
        }
        return true;
    }

    // A moof or an mfra, read whole, its offsets moved, written back.
    bool WriteHeld(const TopLevelAtom& atom, const OffsetMap& map, std::string* error) {
        if (atom.size > kMaxHeldAtom) {
            *error = "a '" + atom.type + "' atom is larger than 64 MiB";
            return false;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(atom.size));
        if (!mMedia.file.ReadAt(atom.offset, bytes.data(), bytes.size(), error)) {
            return ReadFailure(error);
        }
        BoxTree tree;
        if (!tree.Parse(std::move(bytes), error)) {
            *error = "a '" + atom.type + "' atom is malformed: " + *error;
            return false;
        }
        // Written back in place of the one read: each atom keeps its size form.
        BoxEdit edit(tree, true);
        const bool ok = atom.Is("moof") ? MoveFragmentOffsets(tree.First(), map, &edit, error)
                                        : MoveRandomAccessOffsets(tree.First(), map, &edit, error);
        return ok && edit.WriteTo(tree.First(), mOut, error);
    }

    bool WriteSegment(const Segment& s, const OffsetMap& map, std::vector<uint8_t>* buffer,
                      std::string* error) {
        switch (s.piece) {
            case Piece::kMoov:
                return mMoovEdit->WriteTo(mMedia.Moov(), mOut, error);
            case Piece::kProf:
                return mOut->Write(mProf.data(), mProf.size(), error);
            case Piece::kMtsd:
                if (!mOut->Write(mMtsd.data(), mMtsd.size(), error)) return false;
                for (const TARN::ByteVector& artwork : mAtoms.artworks) {
                    if (!mOut->Write(artwork.data(), artwork.size(), error)) return false;
                }
                return true;
            case Piece::kCopy:
                break;
        }
        const TopLevelAtom& atom = mMedia.atoms[s.atom];
        // Held even when its size is 0 ("to the end of the file"): it is written back with
        // its size, the same number of bytes.
        if (atom.Is("moof") || atom.Is("mfra")) return WriteHeld(atom, map, error);
        return Copy(atom.offset, atom.size, buffer, error);
    }

    const MediaFile& mMedia;
    const TarnAtoms& mAtoms;
    const bool mFaststart;
    tarntools::ByteSink* mOut;
    std::vector<Segment> mSegments;
    std::vector<uint64_t> mOutputAt;     // by input atom; UINT64_MAX for those not copied
    std::unique_ptr<BoxEdit> mMoovEdit;  // the moov as it is written
    uint64_t mMoovSize = 0;
    std::vector<uint8_t> mProf;
    std::vector<uint8_t> mMtsd;  // the MTSD header
    // The header plus all the artworks, whereas mMtsd holds the header alone.
    uint64_t mMtsdSize = 0;
};

// A pixel aspect ratio in the 16 bits each side has in a VPRF.
uint32_t PackedAspectRatio(uint32_t horizontal, uint32_t vertical) {
    // A side of 0 gives no usable ratio, so the result is 1:1, packed as 65537.
    if (horizontal == 0 || vertical == 0) return 1u << 16 | 1u;
    // Reducing first keeps the ratio exact where it can be: 128:96 becomes 4:3, packed as 4 *
    // 65536 + 3 = 262147.
    const uint32_t divisor = std::gcd(horizontal, vertical);
    horizontal /= divisor;
    vertical /= divisor;
    // Halving both sides keeps the ratio roughly: 200001:100000 goes to 100000:50000, then
    // 50000:25000. The max keeps the smaller side from reaching 0, as in 1:100000, which ends at
    // 1:50000.
    while (horizontal > 0xFFFF || vertical > 0xFFFF) {
        horizontal = std::max(1u, horizontal / 2);
        vertical = std::max(1u, vertical / 2);
    }
    return horizontal << 16 | vertical;
}

}  // namespace

TARN::ProfContents DerivedProfile(const MediaFile& media) {
    TARN::ProfContents prof;
    prof.fprfValue = 1;
    for (const MediaTrack& track : media.tracks) {
        if (track.handler == "soun" && track.sampleEntry == "mp4a") {
            prof.aprfs.push_back(
                {1, track.channels, track.sampleRate, track.averageBitrate, 0, 0, 0, 0});
        }
        if (track.handler == "vide") {
            TARN::VprfRecord vprf;
            vprf.id = track.trackId;
            vprf.values[0] = 1;
            // Width and height fall back separately to the track's own size when the coded one is
            // 0.
            const uint32_t width = track.codedWidth != 0 ? track.codedWidth : track.width;
            const uint32_t height = track.codedHeight != 0 ? track.codedHeight : track.height;
            // Width goes in the upper 16 bits, so 1920x1080 gives 125830200. Without the limit, a
            // height above 65535 would spill into the width.
            vprf.visualSize = std::min(width, 0xFFFFu) << 16 | std::min(height, 0xFFFFu);
            vprf.pixelAspectRatio = PackedAspectRatio(track.parHorizontal, track.parVertical);
            prof.vprfs.push_back(vprf);
        }
    }
    return prof;
}

bool WriteOverMedia(const MediaFile& media, const TarnAtoms& atoms, bool faststart,
                    tarntools::ByteSink* out, std::string* error) {
    Writer writer(media, atoms, faststart, out);
    return writer.Run(error);
}

}  // namespace tarnmake
