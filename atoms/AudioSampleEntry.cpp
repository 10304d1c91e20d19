// The "mp4a" sample entry, its "esds" atom and the AudioSpecificConfig walk.
#include <algorithm>
#include <iterator>
#include <memory>
#include <new>

#include "atoms/ChildWalk.h"
#include "atoms/FileBounds.h"
#include "atoms/FormatConstants.h"
#include "atoms/StandardAtoms.h"
#include "atoms/TarnESDS.h"
#include "base/platform/ABitReader.h"

namespace TARN {

namespace {

using Entry = StsdAtom::MP4AudioSampleEntry;

constexpr uint32_t kEntryFields = 28;     // up to and including samplerate
constexpr uint32_t kVersion1Fields = 16;  // samplesPerPacket to bytesPerSample
constexpr uint32_t kVersion2Fields = 36;  // sizeOfStructOnly to constLPCMFramesPerAudioPacket

// The objectTypeIndication values whose DecoderSpecificInfo is an AudioSpecificConfig: MPEG-4
// audio, and AAC of MPEG-2 in its Main, Low Complexity and Scalable Sampling Rate profiles.
// Every other codec's decoder configuration is its own.
constexpr unsigned char kAudioSpecificConfigObjectTypes[] = {0x40, 0x66, 0x67, 0x68};
constexpr unsigned char kVorbisObjectType = 0xDD;

constexpr unsigned int kEscapeObjectType = 31;
constexpr unsigned int kExplicitFrequency = 15;
constexpr uint32_t kFiveOneChannels = 6;

// One field of the GASpecificConfig or program_config_element and the values accepted.
struct ConfigField {
    unsigned int bits;
    int accepted;  // kAnyValue accepts every value
    int alsoAccepted;
};

constexpr int kAnyValue = -1;
constexpr int kNone = -2;

// GASpecificConfig flags, then the program_config_element up to its mixdown flags: one front
// single channel element, one front and one back channel pair element, one LFE element.
constexpr ConfigField kConfigHead[] = {
    {1, 0, kNone},  // frameLengthFlag
    {1, 0, kNone},  // dependsOnCoreCoder
    {1, 0, kNone},  // extensionFlag
    {4, 0, kNone},  // element_instance_tag
    {2, 1, kNone},  // object_type
    {4, 3, 6},      // sampling_frequency_index: 48000 or 24000 Hz
    {4, 2, kNone},  // num_front_channel_elements
    {4, 0, kNone},  // num_side_channel_elements
    {4, 1, kNone},  // num_back_channel_elements
    {2, 1, kNone},  // num_lfe_channel_elements
    {3, 0, kNone},  // num_assoc_data_elements
    {4, 0, kNone},  // num_valid_cc_elements
    {1, 0, kNone},  // mono_mixdown_present
    {1, 0, kNone},  // stereo_mixdown_present
};

constexpr ConfigField kConfigElements[] = {
    {1, 0, kNone},          // front_element_is_cpe: the single channel element
    {4, kAnyValue, kNone},  // front_element_tag_select
    {1, 1, kNone},          // front_element_is_cpe: the channel pair
    {4, kAnyValue, kNone},  // front_element_tag_select
    {1, 1, kNone},          // back_element_is_cpe
    {4, kAnyValue, kNone},  // back_element_tag_select
};

// The channels of a channel configuration: 7 is 7.1, 11 is 6.1, 12 is 7.1 with back
// surrounds, 13 is 22.2 and 14 is 7.1 with front heights. The reserved values 8 to 10 and 15
// name no layout and stay as they are.
uint32_t ChannelCountOf(unsigned int channelConfiguration) {
    switch (channelConfiguration) {
        case 7:
            return 8;
        case 11:
            return 7;
        case 12:
            return 8;
        case 13:
            return 24;
        case 14:
            return 8;
        default:
            return channelConfiguration;
    }
}

bool Accepts(const ConfigField& field, uint32_t value) {
    if (field.accepted == kAnyValue) return true;
    const int v = static_cast<int>(value);
    return v == field.accepted || v == field.alsoAccepted;
}

// Reads the fields in order: -1007 when the configuration ends first, -1010 for a value
// outside the accepted ones.
template <size_t N>
android::status_t CheckFields(android::ABitReader* reader, const ConfigField (&fields)[N]) {
    for (const ConfigField& field : fields) {
        const uint32_t value = reader->getBits(field.bits);
        if (reader->overRead()) return android::ERROR_MALFORMED;
        if (!Accepts(field, value)) return android::ERROR_UNSUPPORTED;
    }
    return android::OK;
}

// The channels of a Vorbis stream, from the identification header its decoder configuration
// begins with: the three setup headers in Xiph lacing (the number of headers less one, the
// sizes of all but the last, each a run of bytes up to one below 255), or the identification
// header alone. 0 when the configuration holds none: the sample entry's count then stands, as
// the channelcount of an ISO file's entry is often the template value 2 (ffmpeg writes it for
// mono too).
uint32_t VorbisChannelCount(const unsigned char* config, uint32_t size) {
    static constexpr unsigned char kIdentification[] = {0x01, 'v', 'o', 'r', 'b', 'i', 's'};
    constexpr uint32_t kChannelsAt = 11;  // after the version, 4 bytes
    const auto identificationAt = [&](uint32_t at) {
        return size - at > kChannelsAt &&
               std::equal(std::begin(kIdentification), std::end(kIdentification), config + at);
    };
    uint32_t at = 0;
    if (!identificationAt(0)) {
        if (size == 0) return 0;
        const uint32_t laced = config[0];  // the sizes of all headers but the last
        at = 1;
        for (uint32_t i = 0; i < laced; ++i) {
            while (at < size && config[at] == 0xFF) ++at;
            if (at == size) return 0;
            ++at;
        }
    }
    return identificationAt(at) ? config[at + kChannelsAt] : 0;
}

// Passes over `count` bytes: 1 / 0.
bool Skip(TarnFile* file, uint64_t count) { return file->Seek(static_cast<int64_t>(count)); }

// Looks for the "esds" among the children of a QuickTime "wave" atom ("frma", "mp4a", "esds",
// a terminator), within `bytes`, and ends at their end. A child that runs past them is
// malformed.
int ParseEsdsInWave(TarnFile* file, Entry& entry, uint32_t bytes) {
    const int64_t start = file->Tell();
    int result = kResultOk;
    bool found = false;
    const bool walked = WalkInside(file, bytes, [&](const char* type, uint32_t payload) {
        if (found || !Entry::EsdsAtom::IsThisAtom(type)) return true;
        found = true;
        result = Entry::EsdsAtom(entry).Parse(file, payload);
        return result == kResultOk;
    });
    if (result != kResultOk) return result;
    if (!walked || start < 0 || !file->SeekFromTop(start + bytes)) return kResultMp4a;
    return kResultOk;
}

}  // namespace

bool Entry::IsThisAtom(const char* type) { return IsAtomType(type, "mp4a"); }

bool Entry::EsdsAtom::IsThisAtom(const char* type) { return IsAtomType(type, "esds"); }

int Entry::Parse(TarnFile* file, uint32_t size) {
    if (size < kEntryFields) return kResultMp4a;
    uint16_t entryVersion = 0;
    uint16_t entryChannels = 0;
    if (!file->SkipAtom(8) || !file->ReadValue(&entryVersion, 2) || !file->SkipAtom(6) ||
        !file->ReadValue(&entryChannels, 2) || !file->SkipAtom(10)) {
        return kResultMp4a;
    }
    channelCount = entryChannels;

    // QuickTime's version 1 adds four 32-bit packet fields; version 2 a record whose own
    // channel count replaces the fixed one of the first fields.
    soundVersion = quickTimeVersions && (entryVersion == 1 || entryVersion == 2) ? entryVersion : 0;
    const uint32_t extension = soundVersion == 1   ? kVersion1Fields
                               : soundVersion == 2 ? kVersion2Fields
                                                   : 0;
    if (size - kEntryFields < extension) return kResultMp4a;
    if (soundVersion == 2) {
        uint32_t channels = 0;
        if (!file->SkipAtom(12) || !file->ReadValue(&channels, 4) || !file->SkipAtom(20)) {
            return kResultMp4a;
        }
        channelCount = channels;
    } else if (!file->SkipAtom(extension)) {
        return kResultMp4a;
    }

    // Only the first child is read, or, in QuickTime's descriptions, the children of a first
    // "wave"; whatever else the entry holds is passed over.
    const uint32_t childBytes = size - kEntryFields - extension;
    if (childBytes < kAtomHeaderSize) return file->SkipAtom(childBytes) ? kResultOk : kResultMp4a;
    uint32_t payload = 0;
    char childType[5];
    if (!file->GetAtomSizeAndName(&payload, childType)) return kResultMp4a;
    uint64_t firstChild = static_cast<uint64_t>(payload) + kAtomHeaderSize;
    if (EsdsAtom::IsThisAtom(childType)) {
        const int result = EsdsAtom(*this).Parse(file, payload);
        if (result != kResultOk) return result;
    } else if (soundVersion != 0 && IsAtomType(childType, "wave")) {
        // The wave is read within the entry only.
        const uint32_t inEntry = std::min(payload, childBytes - kAtomHeaderSize);
        const int result = ParseEsdsInWave(file, *this, inEntry);
        if (result != kResultOk) return result;
        firstChild = static_cast<uint64_t>(inEntry) + kAtomHeaderSize;
    } else if (!file->SkipAtom(payload)) {
        return kResultMp4a;
    }
    if (childBytes > firstChild && !Skip(file, childBytes - firstChild)) return kResultMp4a;
    return kResultOk;
}

int Entry::EsdsAtom::Parse(TarnFile* file, uint32_t size) {
    uint32_t versionAndFlags = 0;
    if (size < 4 || !file->ReadValue(&versionAndFlags, 4) || versionAndFlags != 0) {
        return kResultMp4a;
    }
    const uint32_t descriptorSize = size - 4;
    if (!FileHolds(file, descriptorSize)) return kResultMp4a;
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[descriptorSize]);
    if (bytes == nullptr || !file->ReadBuffer(bytes.get(), descriptorSize)) return kResultMp4a;
    return parseEsds(bytes.get(), descriptorSize) == android::OK ? kResultOk : kResultMp4a;
}

int Entry::EsdsAtom::parseEsds(const void* data, unsigned int size) {
    const android::TarnESDS esds(data, size);
    unsigned char objectTypeIndication = 0;
    if (esds.getObjectTypeIndication(&objectTypeIndication) != android::OK) {
        return android::ERROR_MALFORMED;
    }
    const void* config = nullptr;
    unsigned int configSize = 0;
    if (esds.getCodecSpecificInfo(&config, &configSize) != android::OK) {
        return android::ERROR_MALFORMED;
    }
    // Another codec (MP3, AC-3, ...): the sample entry's channel count stands; for Vorbis the
    // identification header's, when the configuration holds one.
    if (std::find(std::begin(kAudioSpecificConfigObjectTypes),
                  std::end(kAudioSpecificConfigObjectTypes),
                  objectTypeIndication) == std::end(kAudioSpecificConfigObjectTypes)) {
        const uint32_t vorbisChannels =
            objectTypeIndication == kVorbisObjectType
                ? VorbisChannelCount(static_cast<const unsigned char*>(config), configSize)
                : 0;
        if (vorbisChannels != 0) entry.channelCount = vorbisChannels;
        return android::OK;
    }
    if (configSize == 0) return android::OK;
    if (configSize == 1) return android::ERROR_MALFORMED;

    android::ABitReader reader(static_cast<const unsigned char*>(config), configSize);
    const unsigned int audioObjectType = reader.getBits(5);
    if (audioObjectType == kEscapeObjectType) return android::ERROR_UNSUPPORTED;
    const unsigned int frequencyIndex = reader.getBits(4);
    if (frequencyIndex == kExplicitFrequency) {
        if (configSize < 5) return android::ERROR_MALFORMED;
        reader.getBits(24);  // samplingFrequency, not kept
    } else if (frequencyIndex == 13 || frequencyIndex == 14) {
        return android::ERROR_MALFORMED;
    }
    const unsigned int channelConfiguration = reader.getBits(4);
    if (channelConfiguration != 0) {
        entry.channelCount = ChannelCountOf(channelConfiguration);
        return android::OK;
    }
    const int status = parseGASpecificConfig(&reader, audioObjectType, channelConfiguration);
    if (status != android::OK) return status;
    entry.channelCount = kFiveOneChannels;
    return android::OK;
}

int Entry::EsdsAtom::parseGASpecificConfig(android::ABitReader* reader,
                                           unsigned int /*audioObjectType*/,
                                           unsigned int /*channelConfiguration*/) {
    android::status_t status = CheckFields(reader, kConfigHead);
    if (status != android::OK) return status;
    const uint32_t matrixMixdownPresent = reader->getBits(1);
    if (matrixMixdownPresent) reader->getBits(3);  // matrix_mixdown_idx, pseudo_surround_enable
    if (reader->overRead()) return android::ERROR_MALFORMED;
    return CheckFields(reader, kConfigElements);
}

}  // namespace TARN
