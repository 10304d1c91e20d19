#include "authoring/StandardAtomWriter.h"

#include <algorithm>
#include <cassert>

namespace TARN {

namespace {

constexpr uint8_t kTagESDescriptor = 3;
constexpr uint8_t kTagDecoderConfigDescriptor = 4;
constexpr uint8_t kTagDecoderSpecificInfo = 5;
constexpr uint32_t kExplicitFrequency = 48000;

const uint32_t kIdentityMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};

// Packs fields most significant bit first; the last byte is padded with zero bits.
class BitWriter {
  public:
    void Put(uint32_t value, unsigned int bits) {
        for (unsigned int i = bits; i-- > 0;) {
            if (mBitCount % 8 == 0) mBytes.push_back(0);
            if ((value >> i) & 1u) mBytes.back() |= static_cast<uint8_t>(0x80u >> (mBitCount % 8));
            ++mBitCount;
        }
    }
    void AlignToByte() { mBitCount = mBytes.size() * 8; }
    const ByteVector& Bytes() const { return mBytes; }

  private:
    ByteVector mBytes;
    size_t mBitCount = 0;
};

void PutHeader(BitWriter& bits, uint8_t objectType, uint8_t frequencyIndex,
               uint8_t channelConfiguration) {
    bits.Put(objectType, 5);
    bits.Put(frequencyIndex, 4);
    if (frequencyIndex == 15) bits.Put(kExplicitFrequency, 24);
    bits.Put(channelConfiguration, 4);
}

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
    const uint32_t size = declaredSize.value_or(static_cast<uint32_t>(payload.size()));
    ByteVector out{tag};
    for (size_t i = sizeBytes; i-- > 0;) {
        const uint8_t more = i > 0 ? 0x80 : 0;
        out.push_back(static_cast<uint8_t>(((size >> (7 * i)) & 0x7F) | more));
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A field of 8 bytes in version 1 and 4 bytes otherwise.
TarnWriter& Versioned(TarnWriter& w, uint8_t version, uint64_t value) {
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
    PutHeader(bits, objectType, frequencyIndex, 0);
    bits.Put(pce.frameLengthFlag, 1);
    bits.Put(pce.dependsOnCoreCoder, 1);
    bits.Put(pce.extensionFlag, 1);
    bits.Put(pce.elementInstanceTag, 4);
    bits.Put(pce.objectType, 2);
    bits.Put(pce.samplingFrequencyIndex, 4);
    bits.Put(static_cast<uint32_t>(pce.frontIsCpe.size()), 4);
    bits.Put(static_cast<uint32_t>(pce.sideIsCpe.size()), 4);
    bits.Put(static_cast<uint32_t>(pce.backIsCpe.size()), 4);
    bits.Put(pce.lfeElements, 2);
    bits.Put(pce.assocDataElements, 3);
    bits.Put(pce.validCcElements, 4);
    bits.Put(pce.monoMixdown ? 1 : 0, 1);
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
    for (uint8_t i = 0; i < pce.validCcElements; ++i) bits.Put(i, 5);
    bits.AlignToByte();
    bits.Put(0, 8);  // comment_field_bytes
    return bits.Bytes();
}

ByteVector EsDescriptorBytes(const EsdsSpec& spec) {
    TarnWriter config;
    config.U8(spec.objectTypeIndication).U8(0x15).U24(0).U32(128000).U32(128000);
    ByteVector configPayload = config.Data();
    if (spec.decoderSpecificInfo) {
        const ByteVector info =
            Descriptor(kTagDecoderSpecificInfo, *spec.decoderSpecificInfo, spec.sizeFieldBytes);
        configPayload.insert(configPayload.end(), info.begin(), info.end());
    }

    uint8_t flags = 0;
    if (spec.dependsOnEsId) flags |= 0x80;
    if (spec.url) flags |= 0x40;
    if (spec.ocr != OcrField::kNone) flags |= 0x20;
    TarnWriter es;
    es.U16(spec.esId).U8(flags);
    if (spec.dependsOnEsId) es.U16(*spec.dependsOnEsId);
    if (spec.url) es.U8(static_cast<uint8_t>(spec.url->size())).Bytes(*spec.url);
    if (spec.ocr == OcrField::kWithId) es.U16(2);
    es.Bytes(Descriptor(kTagDecoderConfigDescriptor, configPayload, spec.sizeFieldBytes));
    es.Bytes(spec.afterDecoderConfig);
    return Descriptor(kTagESDescriptor, es.Data(), spec.sizeFieldBytes, spec.declaredEsSize);
}

TarnWriter& WriteEsds(TarnWriter& w, const EsdsSpec& spec) {
    return w.Begin("esds").U32(spec.versionAndFlags).Bytes(EsDescriptorBytes(spec)).End();
}

TarnWriter& WriteMp4aEntry(TarnWriter& w, const Mp4aSpec& spec) {
    w.Begin("mp4a").Zeros(6).U16(1).Zeros(8);
    w.U16(spec.channelCount).U16(16).U16(0).U16(0).U32(48000u << 16);
    if (spec.esds) WriteEsds(w, *spec.esds);
    return w.Bytes(spec.otherChildren).End();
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
    track.width = 64u << 16;
    track.height = 48u << 16;
    track.otherSampleEntries = {TarnWriter().Begin("mp4v").Zeros(78).End().Data()};
    return track;
}

TarnWriter& WriteTkhd(TarnWriter& w, const TrackSpec& spec) {
    w.BeginFull("tkhd", spec.version, spec.enabled ? 0x3 : 0x2);
    Versioned(w, spec.version, 0);
    Versioned(w, spec.version, 0);
    w.U32(spec.trackId).U32(0);
    Versioned(w, spec.version, spec.duration);
    w.Zeros(8).U16(0).U16(0).U16(spec.handler == "soun" ? 0x0100 : 0).U16(0);
    return Matrix(w).U32(spec.width).U32(spec.height).End();
}

TarnWriter& WriteMdhd(TarnWriter& w, const TrackSpec& spec) {
    w.BeginFull("mdhd", spec.version, 0);
    Versioned(w, spec.version, 0);
    Versioned(w, spec.version, 0);
    w.U32(spec.mediaTimescale);
    Versioned(w, spec.version, spec.mediaDuration);
    return w.U16(PackLanguage(spec.language)).U16(0).End();
}

TarnWriter& WriteHdlr(TarnWriter& w, const std::string& handler, const ByteVector& name) {
    return w.BeginFull("hdlr", 0, 0).U32(0).Fourcc(handler.c_str()).Zeros(12).Bytes(name).End();
}

TarnWriter& WriteStsd(TarnWriter& w, const TrackSpec& spec) {
    const size_t count = spec.otherSampleEntries.size() + spec.audio.size();
    w.BeginFull("stsd", 0, 0).U32(static_cast<uint32_t>(count));
    for (const ByteVector& entry : spec.otherSampleEntries) w.Bytes(entry);
    for (const Mp4aSpec& audio : spec.audio) WriteMp4aEntry(w, audio);
    return w.End();
}

TarnWriter& WriteTrak(TarnWriter& w, const TrackSpec& spec) {
    w.Begin("trak");
    WriteTkhd(w, spec);
    w.Begin("mdia");
    WriteMdhd(w, spec);
    WriteHdlr(w, spec.handler, Utf16Bytes(spec.handlerName));
    w.Begin("minf");
    if (spec.handler == "vide") {
        w.BeginFull("vmhd", 0, 1).Zeros(8).End();
    } else {
        w.BeginFull("smhd", 0, 0).Zeros(4).End();
    }
    w.Begin("stbl");
    WriteStsd(w, spec);
    w.BeginFull("stts", 0, 0).U32(0).End();
    w.End().End().End();  // stbl, minf, mdia
    if (spec.usmt) WriteUsmt(w, *spec.usmt);
    return w.Bytes(spec.extraChildren).End();
}

TarnWriter& WriteMvhd(TarnWriter& w, const MovieSpec& spec) {
    uint32_t nextTrackId = spec.nextTrackId;
    if (nextTrackId == 0) {
        for (const TrackSpec& track : spec.tracks)
            nextTrackId = std::max(nextTrackId, track.trackId);
        ++nextTrackId;
    }
    w.BeginFull("mvhd", spec.version, 0);
    Versioned(w, spec.version, spec.creationTime);
    Versioned(w, spec.version, spec.modificationTime);
    w.U32(spec.timescale);
    Versioned(w, spec.version, spec.duration);
    w.U32(0x00010000).U16(0x0100).Zeros(10);
    return Matrix(w).Zeros(24).U32(nextTrackId).End();
}

TarnWriter& WriteMehd(TarnWriter& w, const MehdSpec& spec) {
    w.BeginFull("mehd", spec.version, 0);
    return Versioned(w, spec.version, spec.fragmentDuration).End();
}

TarnWriter& WriteMoov(TarnWriter& w, const MovieSpec& spec) {
    w.Begin("moov");
    WriteMvhd(w, spec);
    for (const TrackSpec& track : spec.tracks) WriteTrak(w, track);
    if (spec.usmt) WriteUsmt(w, *spec.usmt);
    if (spec.mvex) {
        w.Begin("mvex");
        if (spec.mvex->mehd) WriteMehd(w, *spec.mvex->mehd);
        w.BeginFull("trex", 0, 0).U32(1).U32(1).U32(0).U32(0).U32(0).End();
        w.End();
    }
    return w.Bytes(spec.extraChildren).End();
}

TfraSpec Tfra(uint32_t trackId, const std::vector<uint64_t>& times, uint8_t version,
              uint32_t lengthSizes) {
    TfraSpec spec;
    spec.version = version;
    spec.trackId = trackId;
    spec.lengthSizes = lengthSizes;
    spec.times = times;
    return spec;
}

TarnWriter& WriteTfra(TarnWriter& w, const TfraSpec& spec) {
    const uint32_t count = spec.entryCount.value_or(static_cast<uint32_t>(spec.times.size()));
    w.BeginFull("tfra", spec.version, 0).U32(spec.trackId).U32(spec.lengthSizes).U32(count);
    const size_t numberBytes[3] = {((spec.lengthSizes >> 4) & 3) + 1u,
                                   ((spec.lengthSizes >> 2) & 3) + 1u, (spec.lengthSizes & 3) + 1u};
    for (uint64_t time : spec.times) {
        Versioned(w, spec.version, time);
        Versioned(w, spec.version, 0);  // moof_offset
        for (size_t bytes : numberBytes) w.Zeros(bytes - 1).U8(1);
    }
    return w.End();
}

TarnWriter& WriteMfra(TarnWriter& w, const std::vector<TfraSpec>& tfras) {
    constexpr uint32_t kMfroSize = 16;
    const size_t start = w.Size();
    w.Begin("mfra");
    for (const TfraSpec& tfra : tfras) WriteTfra(w, tfra);
    const uint32_t mfraSize = static_cast<uint32_t>(w.Size() - start + kMfroSize);
    return w.BeginFull("mfro", 0, 0).U32(mfraSize).End().End();
}

TarnWriter& WriteTarnFile(TarnWriter& w, const TarnFileSpec& spec) {
    WriteFtyp(w, spec.brand);
    WriteProf(w, spec.prof);
    WriteMoov(w, spec.movie);
    if (spec.mtsd) WriteMtsd(w, *spec.mtsd);
    if (spec.mfra) WriteMfra(w, *spec.mfra);
    return w;
}

TarnWriter TarnFileBytes(const TarnFileSpec& spec) {
    TarnWriter w;
    WriteTarnFile(w, spec);
    return w;
}

TarnWriter TarnFileWithMoovPayload(const TarnWriter& children) {
    TarnWriter w;
    WriteFtyp(w);
    WriteProf(w, ProfContents{});
    w.Begin("moov").Append(children).End();
    return w;
}

TarnWriter WithPayloadSize(const TarnWriter& atom, uint32_t payloadSize) {
    constexpr size_t kHeader = 8;
    ByteVector bytes = atom.Data();
    assert(bytes.size() >= kHeader);
    bytes.resize(kHeader + payloadSize, 0);
    TarnWriter out;
    out.Bytes(bytes);
    out.PatchU32(0, static_cast<uint32_t>(kHeader + payloadSize));
    return out;
}

}  // namespace TARN
