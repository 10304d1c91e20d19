/*
 * Builds MP4 atoms, and whole files made of them, from spec structs. The Write functions append to
 * the TarnWriter they receive and return it, so a parent atom is a Begin, calls for its children
 * and an End: WriteTarnFile reaches WriteMoov, WriteTrak and WriteStsd this way. Functions that
 * return a ByteVector make separate pieces, such as sample entries, which a spec carries until its
 * writer copies them in. Begin and End must balance, because End closes the innermost open atom.
 */
#include "authoring/StandardAtomWriter.h"

#include <algorithm>
#include <cassert>

namespace TARN {

namespace {

constexpr uint8_t kTagESDescriptor = 3;
constexpr uint8_t kTagDecoderConfigDescriptor = 4;
constexpr uint8_t kTagDecoderSpecificInfo = 5;
// Written by PutHeader when the frequency index is 15, the value that announces an explicit 24-bit
// frequency.
constexpr uint32_t kExplicitFrequency = 48000;

// The values are 16.16 fixed point except the last column, which is 2.30, so 0x00010000 and
// 0x40000000 both mean 1.0.
const uint32_t kIdentityMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};

// Packs fields most significant bit first; the last byte is padded with zero bits.
class BitWriter {
  public:
    // Writes the low `bits` bits of `value`; higher bits are dropped without notice. A zero byte
    // is added whenever the count reaches a byte boundary, and set bits are then ORed into it.
    void Put(uint32_t value, unsigned int bits) {
        for (unsigned int i = bits; i-- > 0;) {
            if (mBitCount % 8 == 0) mBytes.push_back(0);
            if ((value >> i) & 1u) mBytes.back() |= static_cast<uint8_t>(0x80u >> (mBitCount % 8));
            ++mBitCount;
        }
    }
    // Moves the count to the end of the last byte: after 13 bits it becomes 16. No byte is added,
    // and an aligned count stays as it is.
    void AlignToByte() { mBitCount = mBytes.size() * 8; }
    const ByteVector& Bytes() const { return mBytes; }

  private:
    ByteVector mBytes;
    size_t mBitCount = 0;
};

// Takes 13 bits, or 37 with an explicit frequency. Object type 2, index 3 and channel
// configuration 2 give 00010 0011 0010, padded to the bytes 0x11 0x90.
void PutHeader(BitWriter& bits, uint8_t objectType, uint8_t frequencyIndex,
               uint8_t channelConfiguration) {
    bits.Put(objectType, 5);
    bits.Put(frequencyIndex, 4);
    if (frequencyIndex == 15) bits.Put(kExplicitFrequency, 24);
    bits.Put(channelConfiguration, 4);
}

// An element's tag is its position in its own list, so the front, side and back lists each start
// again at 0.
void PutElements(BitWriter& bits, const std::vector<bool>& isCpe) {
    for (size_t i = 0; i < isCpe.size(); ++i) {
        bits.Put(isCpe[i] ? 1 : 0, 1);
        bits.Put(static_cast<uint32_t>(i), 4);  // element_tag_select
    }
}

// A descriptor: tag, size in `sizeBytes` bytes of seven bits, payload.
ByteVector Descriptor(uint8_t tag, const ByteVector& payload, size_t sizeBytes,
                      std::optional<uint32_t> declaredSize = std::nullopt) {
    assert(sizeBytes >= 1 && sizeBytes <= 4);
    // A declared size replaces the real one in the size field alone; the payload is still written
    // whole.
    const uint32_t size = declaredSize.value_or(static_cast<uint32_t>(payload.size()));
    ByteVector out{tag};
    // Writes seven-bit groups, highest first, with the top bit set on all but the last. A size of
    // 200 in two bytes is 0x81 0x48, and in four bytes 0x80 0x80 0x81 0x48. One byte can hold no
    // more than 127.
    for (size_t i = sizeBytes; i-- > 0;) {
        const uint8_t more = i > 0 ? 0x80 : 0;
        out.push_back(static_cast<uint8_t>(((size >> (7 * i)) & 0x7F) | more));
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A field of 8 bytes in version 1 and 4 bytes otherwise.
TarnWriter& Versioned(TarnWriter& w, uint8_t version, uint64_t value) {
    // Outside version 1 the low 32 bits are kept.
    return version == 1 ? w.U64(value) : w.U32(static_cast<uint32_t>(value));
}

TarnWriter& Matrix(TarnWriter& w) {
    for (uint32_t value : kIdentityMatrix) w.U32(value);
    return w;
}

TarnWriter& WriteFtyp(TarnWriter& w, const std::string& brand = "isom") {
    return w.Begin("ftyp").Fourcc(brand.c_str()).U32(0x200).Fourcc("isom").Fourcc("mp41").End();
}

}  // namespace

ByteVector AudioSpecificConfig(uint8_t objectType, uint8_t frequencyIndex,
                               uint8_t channelConfiguration) {
    BitWriter bits;
    PutHeader(bits, objectType, frequencyIndex, channelConfiguration);
    return bits.Bytes();
}

ByteVector AudioSpecificConfigWithPce(const ProgramConfig& pce, uint8_t objectType,
                                      uint8_t frequencyIndex) {
    BitWriter bits;
    // Channel configuration 0 tells the reader that the channel layout comes from the program
    // config element written below.
    PutHeader(bits, objectType, frequencyIndex, 0);
    bits.Put(pce.frameLengthFlag, 1);
    bits.Put(pce.dependsOnCoreCoder, 1);
    bits.Put(pce.extensionFlag, 1);
    bits.Put(pce.elementInstanceTag, 4);
    bits.Put(pce.objectType, 2);
    bits.Put(pce.samplingFrequencyIndex, 4);
    // The three counts come before all the element lists and have four bits each, so a list can
    // describe at most 15 elements.
    bits.Put(static_cast<uint32_t>(pce.frontIsCpe.size()), 4);
    bits.Put(static_cast<uint32_t>(pce.sideIsCpe.size()), 4);
    bits.Put(static_cast<uint32_t>(pce.backIsCpe.size()), 4);
    bits.Put(pce.lfeElements, 2);
    bits.Put(pce.assocDataElements, 3);
    bits.Put(pce.validCcElements, 4);
    bits.Put(pce.monoMixdown ? 1 : 0, 1);
    // The four-bit element number is present only when its flag is set; writing it unconditionally
    // would shift every later field.
    if (pce.monoMixdown) bits.Put(0, 4);
    bits.Put(pce.stereoMixdown ? 1 : 0, 1);
    if (pce.stereoMixdown) bits.Put(0, 4);
    bits.Put(pce.matrixMixdownIdx ? 1 : 0, 1);
    if (pce.matrixMixdownIdx) {
        bits.Put(*pce.matrixMixdownIdx, 2);
        bits.Put(0, 1);  // pseudo_surround_enable
    }
    PutElements(bits, pce.frontIsCpe);
    PutElements(bits, pce.sideIsCpe);
    PutElements(bits, pce.backIsCpe);
    for (uint8_t i = 0; i < pce.lfeElements; ++i) bits.Put(i, 4);
    for (uint8_t i = 0; i < pce.assocDataElements; ++i) bits.Put(i, 4);
    // These entries are five bits wide, one flag bit ahead of the four-bit tag, and the flag stays
    // 0 for tags up to 15.
    for (uint8_t i = 0; i < pce.validCcElements; ++i) bits.Put(i, 5);
    // The comment length must start on a byte boundary, so the next Put opens a fresh byte.
    bits.AlignToByte();
    bits.Put(0, 8);  // comment_field_bytes
    return bits.Bytes();
}

// Works from the inside out, because each descriptor's size comes before its payload: decoder
// specific info, then decoder config, then the ES descriptor around both.
ByteVector EsDescriptorBytes(const EsdsSpec& plan) {
    TarnWriter config;
    config.U8(plan.objectTypeIndication).U8(0x15).U24(0).U32(128000).U32(128000);
    ByteVector configPayload = config.Data();
    if (plan.decoderSpecificInfo) {
        const ByteVector info =
            Descriptor(kTagDecoderSpecificInfo, *plan.decoderSpecificInfo, plan.sizeFieldBytes);
        configPayload.insert(configPayload.end(), info.begin(), info.end());
    }

    // Each flag announces an optional field, and the fields must follow in this same order:
    // dependency, URL, OCR. Any ocr value but kNone sets its flag, while the id itself is written
    // for kWithId alone.
    uint8_t flags = 0;
    if (plan.dependsOnEsId) flags |= 0x80;
    if (plan.url) flags |= 0x40;
    if (plan.ocr != OcrField::kNone) flags |= 0x20;
    TarnWriter es;
    es.U16(plan.esId).U8(flags);
    if (plan.dependsOnEsId) es.U16(*plan.dependsOnEsId);
    // The length goes in a single byte, so a URL can be at most 255 bytes long.
    if (plan.url) es.U8(static_cast<uint8_t>(plan.url->size())).Bytes(*plan.url);
    if (plan.ocr == OcrField::kWithId) es.U16(2);
    es.Bytes(Descriptor(kTagDecoderConfigDescriptor, configPayload, plan.sizeFieldBytes));
    es.Bytes(plan.afterDecoderConfig);
    // declaredEsSize affects this outer descriptor; the nested ones state their real sizes.
    return Descriptor(kTagESDescriptor, es.Data(), plan.sizeFieldBytes, plan.declaredEsSize);
}

TarnWriter& WriteEsds(TarnWriter& w, const EsdsSpec& plan) {
    return w.Begin("esds").U32(plan.versionAndFlags).Bytes(EsDescriptorBytes(plan)).End();
}

TarnWriter& WriteMp4aEntry(TarnWriter& w, const Mp4aSpec& plan) {
    w.Begin("mp4a").Zeros(6).U16(1).U16(plan.soundVersion).Zeros(6);
    // The rate is 16.16 fixed point. The unsigned literal matters, since 48000 << 16 does not fit
    // a signed 32-bit int.
    w.U16(plan.channelCount).U16(16).U16(0).U16(0).U32(48000u << 16);
    if (plan.soundVersion == 1) {
        w.U32(1024).U32(0).U32(0).U32(2);  // samples per packet, bytes per packet, frame, sample
    } else if (plan.soundVersion == 2) {
        constexpr uint64_t kRate48000 = 0x40E7700000000000ull;  // 48000.0 as an IEEE double
        // 72 is the entry's length up to its children: 36 bytes of atom header and common fields
        // plus the 36 written in this branch.
        w.U32(72).U64(kRate48000).U32(plan.version2Channels).U32(0x7F000000).U32(0).U32(0);
        w.U32(0).U32(1024);
    }
    if (plan.esds && plan.esdsInWave) {
        // In this form the esds sits inside a wave atom, after a frma naming the format and a
        // small inner mp4a.
        w.Begin("wave").Begin("frma").Fourcc("mp4a").End().Begin("mp4a").U32(0).End();
        WriteEsds(w, *plan.esds);
        // The terminator is written by hand as size 8 and type 0; the End closes the wave.
        w.U32(8).U32(0).End();  // the terminator atom
    } else if (plan.esds) {
        WriteEsds(w, *plan.esds);
    }
    return w.Bytes(plan.otherChildren).End();
}

TrackSpec AudioTrack(uint32_t trackId, const std::string& language, const Mp4aSpec& audio) {
    TrackSpec track;
    track.trackId = trackId;
    track.language = language;
    track.audio = {audio};
    return track;
}

TrackSpec VideoTrack(uint32_t trackId, const std::string& language) {
    TrackSpec track;
    track.handler = "vide";
    track.trackId = trackId;
    track.language = language;
    track.mediaTimescale = 12800;
    // Track dimensions are 16.16 fixed point, here 64 by 48 pixels.
    track.width = 64u << 16;
    track.height = 48u << 16;
    // The 78 zero bytes are as long as the fixed fields VisualSampleEntry writes between the atom
    // header and the children.
    track.otherSampleEntries = {TarnWriter().Begin("mp4v").Zeros(78).End().Data()};
    return track;
}

ByteVector VisualSampleEntry(const char* type, uint16_t width, uint16_t height,
                             const ByteVector& children) {
    constexpr uint32_t k72Dpi = 0x00480000;
    TarnWriter w;
    w.Begin(type).Zeros(6).U16(1);            // reserved, data_reference_index
    w.Zeros(16).U16(width).U16(height);       // pre_defined and reserved
    w.U32(k72Dpi).U32(k72Dpi).U32(0).U16(1);  // resolution, reserved, frame_count
    w.Zeros(32).U16(0x0018).U16(0xFFFF);      // compressorname, depth, pre_defined -1
    return w.Bytes(children).End().Data();
}

ByteVector PlainAudioSampleEntry(const char* type, uint16_t channels, uint32_t sampleRate) {
    TarnWriter w;
    w.Begin(type).Zeros(6).U16(1).Zeros(8);
    // The integer part has 16 bits, so 44100 becomes 0xAC440000, while 96000 does not fit and is
    // written as 0.
    const uint32_t rate = sampleRate <= 0xFFFF ? sampleRate << 16 : 0;  // 16.16
    return w.U16(channels).U16(16).U16(0).U16(0).U32(rate).End().Data();
}

ByteVector EmptySampleTables() {
    TarnWriter w;
    w.BeginFull("stts", 0, 0).U32(0).End();
    w.BeginFull("stsc", 0, 0).U32(0).End();
    // Two zeros, because stsz has a common sample size ahead of its count.
    w.BeginFull("stsz", 0, 0).U32(0).U32(0).End();
    w.BeginFull("stco", 0, 0).U32(0).End();
    return w.Data();
}

// Fills in what the track lacks and keeps sample entries and tables that are already set, so a
// second call changes nothing. The handler decides the kind of entry, and every track ends up with
// a data reference.
void CompleteSampleDescriptions(TrackSpec* track) {
    if (track->otherSampleEntries.empty() && track->audio.empty()) {
        if (track->handler == "vide") {
            track->otherSampleEntries.push_back(
                VisualSampleEntry("mp4v", static_cast<uint16_t>(track->width >> 16),
                                  static_cast<uint16_t>(track->height >> 16)));
        } else if (track->handler == "soun") {
            track->otherSampleEntries.push_back(
                PlainAudioSampleEntry("sowt", 2, track->mediaTimescale));
        } else {
            track->otherSampleEntries.push_back(
                TarnWriter().Begin("mp4s").Zeros(6).U16(1).End().Data());
        }
    }
    track->dataReference = true;
    if (track->sampleTables.empty()) track->sampleTables = EmptySampleTables();
}

TarnWriter& WriteTkhd(TarnWriter& w, const TrackSpec& plan) {
    // Bit 0 marks the track as enabled and bit 1 as used in the movie; the second stays set for a
    // disabled track.
    w.BeginFull("tkhd", plan.version, plan.enabled ? 0x3 : 0x2);
    Versioned(w, plan.version, 0);
    Versioned(w, plan.version, 0);
    w.U32(plan.trackId).U32(0);
    Versioned(w, plan.version, plan.duration);
    // The volume is 8.8 fixed point: 1.0 for sound tracks and 0 for the others.
    w.Zeros(8).U16(0).U16(0).U16(plan.handler == "soun" ? 0x0100 : 0).U16(0);
    return Matrix(w).U32(plan.width).U32(plan.height).End();
}

TarnWriter& WriteMdhd(TarnWriter& w, const TrackSpec& plan) {
    w.BeginFull("mdhd", plan.version, 0);
    Versioned(w, plan.version, 0);
    Versioned(w, plan.version, 0);
    w.U32(plan.mediaTimescale);
    // This duration counts in the media timescale written just above, unlike the one in tkhd,
    // which counts in the movie's timescale.
    Versioned(w, plan.version, plan.mediaDuration);
    return w.U16(PackLanguage(plan.language)).U16(0).End();
}

// The name is copied as raw bytes, so encoding and any terminator are up to the caller; WriteTrak
// passes UTF-16.
TarnWriter& WriteHdlr(TarnWriter& w, const std::string& handler, const ByteVector& name) {
    return w.BeginFull("hdlr", 0, 0).U32(0).Fourcc(handler.c_str()).Zeros(12).Bytes(name).End();
}

TarnWriter& WriteStsd(TarnWriter& w, const TrackSpec& plan) {
    // The count must match the entries written below, where the ready-made ones come before the
    // mp4a entries.
    const size_t count = plan.otherSampleEntries.size() + plan.audio.size();
    w.BeginFull("stsd", 0, 0).U32(static_cast<uint32_t>(count));
    for (const ByteVector& entry : plan.otherSampleEntries) w.Bytes(entry);
    for (const Mp4aSpec& audio : plan.audio) WriteMp4aEntry(w, audio);
    return w.End();
}

TarnWriter& WriteTrak(TarnWriter& w, const TrackSpec& plan) {
    w.Begin("trak");
    WriteTkhd(w, plan);
    w.Begin("mdia");
    WriteMdhd(w, plan);
    WriteHdlr(w, plan.handler, Utf16Bytes(plan.handlerName));
    w.Begin("minf");
    // The media header depends on the handler: vmhd for video, smhd for sound and nmhd for the
    // rest.
    if (plan.handler == "vide") {
        w.BeginFull("vmhd", 0, 1).Zeros(8).End();
    } else if (plan.handler == "soun") {
        w.BeginFull("smhd", 0, 0).Zeros(4).End();
    } else {
        w.BeginFull("nmhd", 0, 0).End();
    }
    if (plan.dataReference) {
        // One url entry with flag 1 says that the media is in this same file, so no location
        // string follows.
        w.Begin("dinf").BeginFull("dref", 0, 0).U32(1).BeginFull("url ", 0, 1).End().End().End();
    }
    w.Begin("stbl");
    WriteStsd(w, plan);
    // Without tables the stbl gets just an empty stts. Supplied bytes are copied as they are and
    // must be complete atoms.
    if (plan.sampleTables.empty()) {
        w.BeginFull("stts", 0, 0).U32(0).End();
    } else {
        w.Bytes(plan.sampleTables);
    }
    w.End().End().End();  // stbl, minf, mdia
    if (plan.usmt) WriteUsmt(w, *plan.usmt);
    return w.Bytes(plan.extraChildren).End();
}

TarnWriter& WriteMvhd(TarnWriter& w, const MovieSpec& plan) {
    uint32_t nextTrackId = plan.nextTrackId;
    // Zero asks for a derived value, one above the highest track id: tracks 1 and 5 give 6, and a
    // movie without tracks gives 1.
    if (nextTrackId == 0) {
        for (const TrackSpec& track : plan.tracks)
            nextTrackId = std::max(nextTrackId, track.trackId);
        ++nextTrackId;
    }
    w.BeginFull("mvhd", plan.version, 0);
    Versioned(w, plan.version, plan.creationTime);
    Versioned(w, plan.version, plan.modificationTime);
    w.U32(plan.timescale);
    Versioned(w, plan.version, plan.duration);
    w.U32(0x00010000).U16(0x0100).Zeros(10);
    return Matrix(w).Zeros(24).U32(nextTrackId).End();
}

TarnWriter& WriteMehd(TarnWriter& w, const MehdSpec& plan) {
    w.BeginFull("mehd", plan.version, 0);
    return Versioned(w, plan.version, plan.fragmentDuration).End();
}

TarnWriter& WriteMoov(TarnWriter& w, const MovieSpec& plan) {
    w.Begin("moov");
    WriteMvhd(w, plan);
    for (const TrackSpec& track : plan.tracks) WriteTrak(w, track);
    if (plan.usmt) WriteUsmt(w, *plan.usmt);
    if (plan.mvex) {
        w.Begin("mvex");
        if (plan.mvex->mehd) WriteMehd(w, *plan.mvex->mehd);
        // The defaults are written for track 1 whatever ids the movie's tracks have; the zeros
        // after the duration are the default sample size and flags.
        w.BeginFull("trex", 0, 0).U32(1).U32(1).U32(plan.mvex->defaultSampleDuration);
        w.U32(0).U32(0).End();
        w.End();
    }
    return w.Bytes(plan.extraChildren).End();
}

TfraSpec Tfra(uint32_t trackId, const std::vector<uint64_t>& times, uint8_t version,
              uint32_t lengthSizes) {
    TfraSpec plan;
    plan.version = version;
    plan.trackId = trackId;
    plan.lengthSizes = lengthSizes;
    plan.times = times;
    return plan;
}

TarnWriter& WriteTfra(TarnWriter& w, const TfraSpec& plan) {
    // An explicit entryCount changes the stated number alone; the loop still writes one entry per
    // element of `times`.
    const uint32_t count = plan.entryCount.value_or(static_cast<uint32_t>(plan.times.size()));
    w.BeginFull("tfra", plan.version, 0).U32(plan.trackId).U32(plan.lengthSizes).U32(count);
    // lengthSizes packs three two-bit fields, each one less than a byte width. 0x39 gives 4 bytes
    // for the traf number, 3 for the trun and 2 for the sample.
    const size_t numberBytes[3] = {((plan.lengthSizes >> 4) & 3) + 1u,
                                   ((plan.lengthSizes >> 2) & 3) + 1u, (plan.lengthSizes & 3) + 1u};
    for (size_t i = 0; i < plan.times.size(); ++i) {
        // `samples` may be shorter than `times`; the missing ones take FragmentSample's defaults.
        const FragmentSample sample = i < plan.samples.size() ? plan.samples[i] : FragmentSample{};
        Versioned(w, plan.version, plan.times[i]);
        Versioned(w, plan.version, sample.moofOffset);
        const uint32_t numbers[3] = {sample.traf, sample.trun, sample.sample};
        for (size_t n = 0; n < 3; ++n) {
            // Most significant byte first, cut to the chosen width: 300 in one byte is stored as
            // 44.
            for (size_t byte = numberBytes[n]; byte-- > 0;) {
                w.U8(static_cast<uint8_t>(numbers[n] >> (8 * byte)));
            }
        }
    }
    return w.End();
}

TarnWriter& WriteMfra(TarnWriter& w, const std::vector<TfraSpec>& tfras) {
    constexpr uint32_t kMfroSize = 16;
    const size_t start = w.Size();
    w.Begin("mfra");
    for (const TfraSpec& tfra : tfras) WriteTfra(w, tfra);
    // The mfro states the size of the whole mfra including itself, so its 16 bytes are added
    // before it is written. Readers use this last field to find the mfra from the end of the file.
    const uint32_t mfraSize = static_cast<uint32_t>(w.Size() - start + kMfroSize);
    return w.BeginFull("mfro", 0, 0).U32(mfraSize).End().End();
}

TarnWriter& WriteTarnFile(TarnWriter& w, const TarnFileSpec& plan) {
    WriteFtyp(w, plan.brand);
    WriteProf(w, plan.prof);
    WriteMoov(w, plan.movie);
    if (plan.mtsd) WriteMtsd(w, *plan.mtsd);
    // Goes last, because the mfro must end the file for that lookup to work.
    if (plan.mfra) WriteMfra(w, *plan.mfra);
    return w;
}

TarnWriter TarnFileBytes(const TarnFileSpec& plan) {
    TarnWriter w;
    WriteTarnFile(w, plan);
    return w;
}

// The children are appended to the moov unchanged, behind a default ftyp and prof, so a caller can
// supply a moov that WriteMoov would not produce.
TarnWriter TarnFileWithMoovPayload(const TarnWriter& children) {
    TarnWriter w;
    WriteFtyp(w);
    WriteProf(w, ProfContents{});
    w.Begin("moov").Append(children).End();
    return w;
}

TarnWriter WithPayloadSize(const TarnWriter& atom, uint32_t payloadSize) {
    ByteVector bytes = atom.Data();
    assert(bytes.size() >= kAtomHeaderSize);
    // Cuts the payload or extends it with zeros; payloadSize does not count the header.
    bytes.resize(kAtomHeaderSize + payloadSize, 0);
    TarnWriter out;
    out.Bytes(bytes);
    // Updates the outer atom's size field, the first four bytes. Sizes of nested atoms stay as
    // they were, even when the cut goes through one.
    out.PatchU32(0, kAtomHeaderSize + payloadSize);
    return out;
}

}  // namespace TARN
