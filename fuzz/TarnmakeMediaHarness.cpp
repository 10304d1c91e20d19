#include "fuzz/TarnmakeMediaHarness.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "atoms/FormatConstants.h"
#include "authoring/TarnAtomWriter.h"
#include "tools/common/ByteSink.h"
#include "tools/tarnmake/BoxTree.h"
#include "tools/tarnmake/MediaFile.h"
#include "tools/tarnmake/MediaWriter.h"

namespace TARN::fuzz {

namespace {

using tarnmake::BoxRef;
using tarnmake::BoxTree;
using tarnmake::ByteView;
using tarnmake::ReadBE;

void Check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "tarnmake media: %s\n", what);
    std::abort();
}

// The output in memory, holes as zeros.
class MemorySink : public tarntools::ByteSink {
  public:
    bool Write(const void* data, size_t size, std::string*) override {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        mBytes.insert(mBytes.end(), bytes, bytes + size);
        return true;
    }
    bool WriteHole(uint64_t size, std::string*) override {
        mBytes.resize(mBytes.size() + static_cast<size_t>(size));
        return true;
    }
    const std::vector<uint8_t>& Bytes() const { return mBytes; }

  private:
    std::vector<uint8_t> mBytes;
};

// What tarnmake inserts for a manifest with a title, a property per track and one artwork.
tarnmake::TarnAtoms Inserted(const tarnmake::MediaFile& media) {
    tarnmake::TarnAtoms atoms;
    atoms.prof = tarnmake::DerivedProfile(media);
    TARN::UserMetadata movie;
    movie.records = std::vector<TARN::MetadataRecord>{
        TARN::TextRecord(TARN::MetadataType::kTitle, "eng", "Title")};
    atoms.movie = movie;
    for (const tarnmake::MediaTrack& track : media.tracks) {
        TARN::UserMetadata usmt;
        usmt.records = std::vector<TARN::MetadataRecord>{
            TARN::TrackPropertyRecord(TARN::TrackPropertyKind::kMedia)};
        atoms.tracks[track.trackId] = usmt;
    }
    atoms.artworks.push_back(TARN::ByteVector(777, 0xA5));
    return atoms;
}

// The chunk offsets of every stco and co64 under any container of a moov, in tree order.
void ChunkOffsets(BoxRef box, std::vector<uint64_t>* offsets) {
    if (box.Is("stco") || box.Is("co64")) {
        const ByteView p = box.payload();
        const size_t width = box.Is("co64") ? 8 : 4;
        const uint64_t count = ReadBE(p, 4, 4);
        for (uint64_t i = 0; i < count && 8 + (i + 1) * width <= p.size(); ++i) {
            offsets->push_back(ReadBE(p, static_cast<size_t>(8 + i * width), width));
        }
    }
    for (BoxRef child : box.Children()) ChunkOffsets(child, offsets);
}

// The base data offset of the first tfhd of each traf of a moof that carries one.
void FragmentOffsets(BoxRef moof, std::vector<uint64_t>* offsets) {
    for (BoxRef traf : moof.Children()) {
        const BoxRef tfhd = traf.Is("traf") ? traf.Child("tfhd") : BoxRef();
        if (tfhd && (ReadBE(tfhd.payload(), 1, 3) & 1) != 0) {
            offsets->push_back(ReadBE(tfhd.payload(), 8, 8));
        }
    }
}

// The moof offset of every entry of each tfra of an mfra.
void RandomAccessOffsets(BoxRef mfra, std::vector<uint64_t>* offsets) {
    for (BoxRef tfra : mfra.Children()) {
        if (!tfra.Is("tfra")) continue;
        const ByteView p = tfra.payload();
        const size_t width = ReadBE(p, 0, 1) == 1 ? 8 : 4;
        const uint64_t sizes = ReadBE(p, 8, 4);
        const size_t entry =
            2 * width + static_cast<size_t>(((sizes >> 4) & 3) + ((sizes >> 2) & 3) + (sizes & 3)) +
            3;
        const uint64_t count = ReadBE(p, 12, 4);
        for (uint64_t i = 0; i < count && 16 + (i + 1) * entry <= p.size(); ++i) {
            offsets->push_back(ReadBE(p, static_cast<size_t>(16 + i * entry + width), width));
        }
    }
}

// Every offset into the file a reader follows, in file order.
std::vector<uint64_t> Offsets(const BoxTree& file) {
    std::vector<uint64_t> offsets;
    for (BoxRef box = file.First(); box; box = box.Next()) {
        if (box.Is("moov")) ChunkOffsets(box, &offsets);
        if (box.Is("moof")) FragmentOffsets(box, &offsets);
        if (box.Is("mfra")) RandomAccessOffsets(box, &offsets);
    }
    return offsets;
}

// The top-level atom of the input that holds `offset`, or null.
const tarnmake::TopLevelAtom* AtomAt(const tarnmake::MediaFile& media, uint64_t offset) {
    for (const tarnmake::TopLevelAtom& atom : media.atoms) {
        if (offset >= atom.offset && offset - atom.offset < atom.size) return &atom;
    }
    return nullptr;
}

void CheckOutput(const tarnmake::MediaFile& media, const uint8_t* input,
                 const std::vector<uint8_t>& output) {
    BoxTree in;
    BoxTree out;
    std::string error;
    // A stray top-level container that does not split is carried through as it is.
    if (!in.Parse(ByteView(input, static_cast<size_t>(media.file.Size())), &error)) return;
    Check(out.Parse(ByteView(output), &error), "the output does not split into atoms");
    const std::vector<uint64_t> before = Offsets(in);
    const std::vector<uint64_t> after = Offsets(out);
    Check(before.size() == after.size(), "the output holds another number of offsets");
    for (size_t i = 0; i < before.size(); ++i) {
        const tarnmake::TopLevelAtom* atom = AtomAt(media, before[i]);
        Check(atom != nullptr, "an offset the writer accepted points outside the input");
        if (atom->Is("moof") || atom->Is("mfra")) {
            // Rewritten atoms: an offset to the start of one must still name one.
            if (before[i] != atom->offset) continue;
            Check(after[i] <= output.size() && output.size() - after[i] >= TARN::kAtomHeaderSize &&
                      std::memcmp(output.data() + after[i] + 4, atom->type.data(), 4) == 0,
                  "an offset no longer names the start of its atom");
            continue;
        }
        // The bytes it names, as far as 16 or the end of their atom.
        const uint64_t length = std::min<uint64_t>(16, atom->offset + atom->size - before[i]);
        Check(after[i] <= output.size() && length <= output.size() - after[i],
              "an offset points past the end of the output");
        Check(std::memcmp(input + before[i], output.data() + after[i],
                          static_cast<size_t>(length)) == 0,
              "an offset names other bytes than it did");
    }
}

}  // namespace

void ExerciseTarnmakeMediaOnBytes(const uint8_t* data, size_t size) {
    const int fd = memfd_create("tarnmake-media", MFD_CLOEXEC);
    if (fd < 0) return;
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            close(fd);
            return;
        }
        done += static_cast<size_t>(n);
    }
    {
        tarnmake::MediaFile media;
        std::string error;
        if (tarnmake::OpenMedia("/proc/self/fd/" + std::to_string(fd), &media, &error)) {
            const tarnmake::TarnAtoms atoms = Inserted(media);
            for (const bool faststart : {false, true}) {
                MemorySink out;
                if (tarnmake::WriteOverMedia(media, atoms, faststart, &out, &error)) {
                    CheckOutput(media, data, out.Bytes());
                }
            }
        }
    }
    close(fd);
}

}  // namespace TARN::fuzz
