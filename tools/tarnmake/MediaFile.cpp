/*
 * Opens an MP4 or QuickTime file and gathers what editing it needs: the list of top-level atoms,
 * the brand, the parsed moov tree, the movie header and a summary of the tracks. OpenMedia runs
 * the steps in an order they depend on: the scan fills the atom list, FindBrandAndMoov picks the
 * moov from it, ReadMoov loads that atom, and the header and track readers walk the resulting
 * tree. The steps share one MediaFile, which may be partly filled when one fails. Structural
 * faults stop the opening with a message, while details missing inside a track mostly leave its
 * fields at their defaults.
 */
#include "tools/tarnmake/MediaFile.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "atoms/MacintoshLanguages.h"

namespace tarnmake {

namespace {

constexpr uint64_t kMaxMovieAtom = uint64_t{1} << 30;
constexpr size_t kMaxTracks = 65535;
// What editing a moov may cost, at most, for each of its bytes: the bytes, their index (24
// bytes for an atom of 8) and the chunk offset tables rewritten.
constexpr uint64_t kMemoryPerMovieByte = 6;

// Whether the machine can hold the edit of a moov of `size` bytes: at most half of its memory
// (or of the address space the process may take).
bool FitsInMemory(uint64_t size, std::string* error) {
    uint64_t memory = static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                      static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    struct rlimit limit {};
    // An address space limit below the physical memory lowers the figure; an unlimited one leaves
    // it alone.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        memory = std::min<uint64_t>(memory, limit.rlim_cur);
    }
    // ReadMoov has already capped the size at 1 GiB, so the product is at most 6 GiB and cannot
    // overflow 64 bits. A moov of 100 MiB counts as 600 MiB and needs 1200 MiB of memory to pass.
    if (size * kMemoryPerMovieByte <= memory / 2) return true;
    *error = "its moov atom is " + std::to_string(size) + " bytes: editing it may take up to " +
             std::to_string(size * kMemoryPerMovieByte >> 20) + " MiB, more than half of the " +
             std::to_string(memory >> 20) + " MiB this process may use";
    return false;
}

// MSB-first bits of a byte string; reads past the end give 0 and set `short_`.
class BitReader {
  public:
    // Keeps a reference, so the bytes must outlive the reader.
    explicit BitReader(const std::vector<uint8_t>& bytes) : mBytes(bytes) {}
    // Returns up to 32 bits. For the bytes 12 10 in hex (00010010 00010000), Get(5) gives 2, the
    // next Get(4) gives 4 by crossing into the second byte, and another Get(4) gives 2.
    uint32_t Get(unsigned bits) {
        uint32_t value = 0;
        for (unsigned i = 0; i < bits; ++i, ++mAt) {
            const size_t byte = mAt / 8;
            if (byte >= mBytes.size()) {
                // The position still advances and the value still shifts, so a field cut off
                // partway keeps the weight of its leading bits.
                mShort = true;
                value <<= 1;
                continue;
            }
            value = value << 1 | (static_cast<unsigned int>(mBytes[byte] >> (7 - mAt % 8)) & 1u);
        }
        return value;
    }
    bool Short() const { return mShort; }

  private:
    const std::vector<uint8_t>& mBytes;
    size_t mAt = 0;
    bool mShort = false;
};

// Four printable characters, as every atom type of an ISO base media file is.
bool IsAtomType(const std::string& type) {
    for (char c : type) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// Lists the atoms of the file by reading their headers alone, without loading their contents. `at`
// stays at or below `end`, so `end - at` cannot wrap.
bool ScanTopLevel(const InputFile& file, std::vector<TopLevelAtom>* atoms, std::string* error) {
    const uint64_t end = file.Size();
    uint64_t at = 0;
    while (at < end) {
        uint8_t head[16];
        if (end - at < 8) {
            *error = "the last " + std::to_string(end - at) + " bytes are not an atom";
            return false;
        }
        if (!file.ReadAt(at, head, 8, error)) return false;
        TopLevelAtom atom;
        atom.offset = at;
        atom.type.assign(reinterpret_cast<const char*>(head + 4), 4);
        // Only the first atom's type is tested, as a quick way to tell that the file is of another
        // kind; its first 8 bytes then go into the message in hex.
        if (at == 0 && !IsAtomType(atom.type)) {
            *error = "not an MP4 or QuickTime file: it begins with the bytes";
            static const char kDigits[] = "0123456789abcdef";
            for (int i = 0; i < 8; ++i) {
                *error += {' ', kDigits[head[i] >> 4], kDigits[head[i] & 15]};
            }
            return false;
        }
        uint64_t size = ReadBE(ByteView(head, 8), 0, 4);
        // A 32-bit size of 1 means the real size follows in 8 more bytes, making the header 16
        // bytes long. A size of 0 means the atom runs to the end of the file.
        if (size == 1) {
            if (end - at < 16 || !file.ReadAt(at + 8, head + 8, 8, error)) {
                *error = "the 64-bit size of '" + atom.type + "' is cut short";
                return false;
            }
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | head[i];
            atom.headerSize = 16;
        } else if (size == 0) {
            size = end - at;
            atom.toEnd = true;
        }
        // A 64-bit size of 12 fails here because its header alone takes 16 bytes. Refusing sizes
        // below the header also keeps the loop moving forward, and comparing with `end - at`
        // avoids adding a huge size to `at`.
        if (size < atom.headerSize || size > end - at) {
            *error = "atom '" + atom.type + "' at byte " + std::to_string(at) + " claims " +
                     std::to_string(size) + " bytes where " + std::to_string(end - at) +
                     " are left";
            return false;
        }
        atom.size = size;
        if (atom.Is("uuid")) {
            // The 16-byte extended type follows the header, so a uuid atom must have room for
            // both.
            if (size < atom.headerSize + 16 ||
                !file.ReadAt(at + atom.headerSize, atom.extendedType.data(), 16, error)) {
                *error = "a uuid atom at byte " + std::to_string(at) + " is cut short";
                return false;
            }
        }
        atoms->push_back(atom);
        at += size;
    }
    return true;
}

// A version-dependent field: 8 bytes in version 1, 4 otherwise.
uint64_t Versioned(ByteView p, size_t offset32, size_t offset64, bool v1) {
    // The caller gives both offsets because wider fields earlier in the payload push later ones
    // back: the duration in mdhd is at 16 in version 0 and at 24 in version 1.
    return v1 ? ReadBE(p, offset64, 8) : ReadBE(p, offset32, 4);
}

// The DecoderConfigDescriptor's average bit rate and the DecoderSpecificInfo bytes of an esds.
void ReadEsds(ByteView esds, MediaTrack* track) {
    size_t at = 4;  // version and flags
    // Reads a descriptor's tag and size and leaves `at` on the first byte of its body. The size
    // takes up to four bytes of 7 bits, the top bit meaning that another follows: 81 00 in hex is
    // 128, and 80 80 80 22 is 34. False when the body would run past the esds.
    auto descriptor = [&](uint8_t* tag, size_t* size) {
        if (at >= esds.size()) return false;
        *tag = esds.data()[at++];
        *size = 0;
        for (int i = 0; i < 4 && at < esds.size(); ++i) {
            const uint8_t b = esds.data()[at++];
            *size = *size << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) break;
        }
        return at + *size <= esds.size();
    };
    uint8_t tag = 0;
    size_t size = 0;
    // Tag 3 is the ES_Descriptor, whose body begins with a 2-byte ES_ID and the flags byte.
    if (!descriptor(&tag, &size) || tag != 3 || size < 3) return;
    const uint8_t flags = esds.data()[at + 2];
    at += 3;
    // The flags announce optional fields that must be skipped to reach the next descriptor: 2
    // bytes, a length byte with its URL, and 2 bytes. The skips may carry `at` past the end, which
    // the next call to `descriptor` detects.
    if (flags & 0x80) at += 2;
    if ((flags & 0x40) && at < esds.size()) at += 1 + size_t{esds.data()[at]};
    if (flags & 0x20) at += 2;
    // Tag 4 is the DecoderConfigDescriptor, with 13 fixed bytes of which the last four are the
    // average bit rate.
    if (!descriptor(&tag, &size) || tag != 4 || size < 13) return;
    track->averageBitrate = static_cast<uint32_t>(ReadBE(esds, at + 9, 4));
    const size_t configEnd = at + size;
    at += 13;
    // The bit rate is already stored by now, so an esds without a DecoderSpecificInfo (tag 5)
    // still gives that much.
    if (at >= configEnd || !descriptor(&tag, &size) || tag != 5) return;
    track->audioConfig.assign(esds.data() + at, esds.data() + at + size);
}

// The channel count the library takes from an AudioSpecificConfig: the channel
// configuration, or 6 for a program_config_element; 0 when there is no configuration.
uint32_t ConfiguredChannels(const std::vector<uint8_t>& config) {
    // Five bits of object type, four of frequency index and four of channel configuration make 13,
    // so one byte cannot hold them.
    if (config.size() < 2) return 0;
    BitReader bits(config);
    bits.Get(5);
    // Index 15 means that the sampling frequency itself follows in 24 bits, which must be passed
    // over to reach the channel configuration.
    if (bits.Get(4) == 15) bits.Get(24);
    const uint32_t configuration = bits.Get(4);
    // The configurations whose channel count is not their number (7 is 7.1).
    switch (configuration) {
        case 0:
            return 6;
        case 7:
        case 12:
        case 14:
            return 8;
        case 11:
            return 7;
        case 13:
            return 24;
        default:
            return configuration;
    }
}

void ReadSampleEntry(BoxRef stsd, MediaTrack* track) {
    const ByteView p = stsd.payload();
    if (ReadBE(p, 4, 4) == 0 || p.size() < 16) return;
    BoxTree entries;
    std::string ignored;
    const uint64_t firstSize = ReadBE(p, 8, 4);
    // Only the first entry is read. Its size must cover its own header and stay within the
    // payload; the 16-byte minimum checked above keeps `p.size() - 8` from wrapping.
    if (firstSize < 8 || firstSize > p.size() - 8) return;
    if (!entries.Parse(ByteView(p.data() + 8, static_cast<size_t>(firstSize)), &ignored) ||
        !entries.First())
        return;
    const BoxRef entry = entries.First();
    track->sampleEntry = entry.type();
    const ByteView e = entry.payload();
    BoxTree children;
    // The fixed fields of a visual sample entry take 78 bytes and its child atoms start after
    // them. The coded size is stored first, so children that do not parse only cost the pixel
    // aspect ratio.
    if (track->handler == "vide" && e.size() >= 78) {
        track->codedWidth = static_cast<uint32_t>(ReadBE(e, 24, 2));
        track->codedHeight = static_cast<uint32_t>(ReadBE(e, 26, 2));
        if (children.Parse(ByteView(e.data() + 78, e.size() - 78), &ignored)) {
            for (BoxRef child = children.First(); child; child = child.Next()) {
                if (child.Is("pasp") && child.payload().size() >= 8) {
                    track->parHorizontal = static_cast<uint32_t>(ReadBE(child.payload(), 0, 4));
                    track->parVertical = static_cast<uint32_t>(ReadBE(child.payload(), 4, 4));
                }
            }
        }
    } else if (entry.Is("mp4a") && e.size() >= 28) {
        // A QuickTime sound description of version 1 or 2 has 16 or 36 more bytes before its
        // children (version 2 keeps its channel count there, and 3 in the usual place), and
        // its esds may stand in a wave atom.
        const uint64_t version = ReadBE(e, 8, 2);
        // The usual fields end at 28, so the children start at 28 + 16 = 44 in version 1 and at 28
        // + 36 = 64 in version 2.
        const size_t childrenAt = version == 1 ? 44 : version == 2 ? 64 : 28;
        track->entryChannels =
            static_cast<uint32_t>(ReadBE(e, version == 2 ? 40 : 16, version == 2 ? 4 : 2));
        // The rate is 16.16 fixed point, and the shift keeps its whole hertz.
        track->sampleRate = static_cast<uint32_t>(ReadBE(e, 24, 4) >> 16);
        if (version == 2) {
            const uint64_t bits = ReadBE(e, 32, 8);
            double rate = 0;
            std::memcpy(&rate, &bits, sizeof(rate));
            // Converting a double outside the range of uint32_t is undefined behavior, so the
            // range is tested first. A NaN fails both comparisons, and the rate read above then
            // stays.
            if (rate >= 1 && rate <= UINT32_MAX) track->sampleRate = static_cast<uint32_t>(rate);
        }
        if (e.size() > childrenAt &&
            children.Parse(ByteView(e.data() + childrenAt, e.size() - childrenAt), &ignored)) {
            for (BoxRef child = children.First(); child; child = child.Next()) {
                if (child.Is("esds")) ReadEsds(child.payload(), track);
                BoxTree inWave;
                if (child.Is("wave") && inWave.Parse(child.payload(), &ignored)) {
                    for (BoxRef w = inWave.First(); w; w = w.Next()) {
                        if (w.Is("esds")) ReadEsds(w.payload(), track);
                    }
                }
            }
        }
        // The AudioSpecificConfig takes precedence over the sample entry: an entry of 2 channels
        // with a configuration of 6 gives 6. Without a usable configuration, the entry's count is
        // used.
        const uint32_t configured = ConfiguredChannels(track->audioConfig);
        track->channels = configured != 0 ? configured : track->entryChannels;
    }
}

MediaTrack ReadTrack(BoxRef trak) {
    MediaTrack track;
    if (const BoxRef tkhd = trak.Child("tkhd")) {
        const ByteView p = tkhd.payload();
        const bool v1 = ReadBE(p, 0, 1) == 1;
        // The lowest bit of the tkhd flags marks the track as enabled.
        track.enabled = (ReadBE(p, 0, 4) & 1) != 0;
        // The two times before the track ID take 4 bytes each in version 0 and 8 in version 1,
        // hence 4 + 8 = 12 or 4 + 16 = 20.
        track.trackId = static_cast<uint32_t>(ReadBE(p, v1 ? 20 : 12, 4));
        // Width and height are the last 8 bytes in both versions, so counting from the end needs
        // no version test. They are 16.16 fixed point, of which the whole part is kept.
        if (p.size() >= 8) {
            track.width = static_cast<uint32_t>(ReadBE(p, p.size() - 8, 4) >> 16);
            track.height = static_cast<uint32_t>(ReadBE(p, p.size() - 4, 4) >> 16);
        }
    }
    const BoxRef mdia = trak.Child("mdia");
    if (!mdia) return track;
    if (const BoxRef mdhd = mdia.Child("mdhd")) {
        const ByteView p = mdhd.payload();
        const bool v1 = ReadBE(p, 0, 1) == 1;
        track.timescale = static_cast<uint32_t>(ReadBE(p, v1 ? 20 : 12, 4));
        track.duration = Versioned(p, 16, 24, v1);
        const uint16_t packed = static_cast<uint16_t>(ReadBE(p, v1 ? 32 : 20, 2));
        // As the library reads it: a Macintosh code, or 0x7FFF, as its ISO code.
        track.macLanguage = TARN::IsMacintoshLanguage(packed);
        track.language =
            track.macLanguage ? TARN::MacintoshLanguageToIso(packed) : UnpackLanguage(packed);
    }
    // Must come before ReadSampleEntry, which looks at the handler to recognize a video track.
    if (const BoxRef hdlr = mdia.Child("hdlr")) {
        if (hdlr.payload().size() >= 12) {
            track.handler.assign(reinterpret_cast<const char*>(hdlr.payload().data() + 8), 4);
        }
    }
    const BoxRef minf = mdia.Child("minf");
    // A missing atom gives an empty BoxRef that passes down the chain, so the track is still
    // returned, without its sample entry details.
    const BoxRef stbl = minf ? minf.Child("stbl") : BoxRef();
    const BoxRef stsd = stbl ? stbl.Child("stsd") : BoxRef();
    if (stsd) ReadSampleEntry(stsd, &track);
    return track;
}

// The major brand of the first ftyp, and the one moov atom.
bool FindBrandAndMoov(MediaFile* media, std::string* error) {
    bool found = false;
    for (size_t i = 0; i < media->atoms.size(); ++i) {
        const TopLevelAtom& atom = media->atoms[i];
        // An ftyp too short to hold a brand is passed over, and once a brand is stored later ones
        // are ignored.
        if (atom.Is("ftyp") && media->brand.empty() && atom.size >= atom.headerSize + 4) {
            char brand[4];
            if (!media->file.ReadAt(atom.offset + atom.headerSize, brand, 4, error)) return false;
            media->brand.assign(brand, 4);
        }
        if (atom.Is("moov")) {
            // moovIndex can name one atom only, so a second moov is refused instead of being
            // silently left out.
            if (found) {
                *error = "holds two moov atoms";
                return false;
            }
            found = true;
            media->moovIndex = i;
        }
    }
    if (!found) {
        *error = "has no moov atom: not an MP4 or QuickTime movie";
        return false;
    }
    return true;
}

// The moov atom, read whole into its tree, when the machine can hold its edit.
bool ReadMoov(MediaFile* media, std::string* error) {
    const TopLevelAtom& moovAtom = media->atoms[media->moovIndex];
    // Both size checks come before the buffer is allocated, and this one also bounds the
    // multiplication in FitsInMemory.
    if (moovAtom.size > kMaxMovieAtom) {
        *error = "its moov atom is larger than 1 GiB";
        return false;
    }
    if (!FitsInMemory(moovAtom.size, error)) return false;
    // The buffer holds the whole atom, header included, because reading starts at the atom's own
    // offset.
    std::vector<uint8_t> bytes(static_cast<size_t>(moovAtom.size));
    if (!media->file.ReadAt(moovAtom.offset, bytes.data(), bytes.size(), error)) return false;
    if (!media->moovTree.Parse(std::move(bytes), error)) {
        *error = "its moov atom is malformed: " + *error;
        return false;
    }
    return true;
}

// The movie header's version, creation time, timescale and duration.
void ReadMovieHeader(MediaFile* media) {
    const BoxRef mvhd = media->Moov().Child("mvhd");
    // Without an mvhd the movie fields keep the values they had, and opening goes on.
    if (!mvhd) return;
    const ByteView p = mvhd.payload();
    const bool v1 = ReadBE(p, 0, 1) == 1;
    media->movieVersion = v1 ? 1 : 0;
    media->creationTime = Versioned(p, 4, 4, v1);
    media->timescale = static_cast<uint32_t>(ReadBE(p, v1 ? 20 : 12, 4));
    media->duration = Versioned(p, 16, 24, v1);
}

bool ReadTracks(MediaFile* media, std::string* error) {
    for (BoxRef child : media->Moov().Children()) {
        if (!child.Is("trak")) continue;
        // Tested before the push, so 65535 tracks are accepted and one more is refused.
        if (media->tracks.size() == kMaxTracks) {
            *error = "its moov atom holds more than " + std::to_string(kMaxTracks) + " tracks";
            return false;
        }
        media->tracks.push_back(ReadTrack(child));
    }
    if (media->tracks.empty()) {
        *error = "its moov atom holds no track";
        return false;
    }
    return true;
}

}  // namespace

std::string UnpackLanguage(uint16_t packed) {
    std::string code(3, ' ');
    for (int i = 0; i < 3; ++i) {
        // Each letter takes 5 bits, counted from 0x60, with the first letter highest. For 0x15C7
        // the groups are 5, 14 and 7, which give "eng".
        code[static_cast<size_t>(i)] = static_cast<char>(((packed >> (10 - 5 * i)) & 0x1F) + 0x60);
    }
    return code;
}

std::string DescribeAudioConfig(const std::vector<uint8_t>& config) {
    if (config.empty()) return "no AudioSpecificConfig";
    BitReader bits(config);
    const uint32_t objectType = bits.Get(5);
    if (bits.Get(4) == 15) bits.Get(24);
    const uint32_t configuration = bits.Get(4);
    std::string text = "AAC object type " + std::to_string(objectType) +
                       ", channel configuration " + std::to_string(configuration);
    // Only configuration 0 carries a program_config_element, which describes the channels itself,
    // so the others are done here.
    if (configuration != 0) return text;
    bits.Get(3);  // GASpecificConfig flags
    // Skips the element's instance tag (4 bits) and its object type (2 bits).
    bits.Get(4 + 2);
    const uint32_t frequencyIndex = bits.Get(4);
    const uint32_t front = bits.Get(4);
    const uint32_t side = bits.Get(4);
    const uint32_t back = bits.Get(4);
    const uint32_t lfe = bits.Get(2);
    // Tested after the last read, since reads past the end merely give zeros. Without an explicit
    // frequency the fields take 40 bits, so a config of 4 bytes is reported as cut short.
    if (bits.Short()) return text + " with a program_config_element cut short";
    return text + " with a program_config_element of " + std::to_string(front) + " front, " +
           std::to_string(side) + " side, " + std::to_string(back) + " back and " +
           std::to_string(lfe) + " LFE elements (sampling frequency index " +
           std::to_string(frequencyIndex) + ")";
}

bool OpenMedia(const std::string& path, MediaFile* media, std::string* error) {
    // The || chain stops at the first failure, so a step runs only when those it depends on have
    // succeeded, and `error` keeps the message of the one that failed.
    if (!media->file.Open(path, error) || !ScanTopLevel(media->file, &media->atoms, error) ||
        !FindBrandAndMoov(media, error) || !ReadMoov(media, error)) {
        return false;
    }
    ReadMovieHeader(media);
    return ReadTracks(media, error);
}

}  // namespace tarnmake
