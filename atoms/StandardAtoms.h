// The standard ISO base media atoms the library reads.
#pragma once

#include <cstdint>

#include "atoms/ResultCodes.h"
#include "base/TarnTypes.h"
#include "base/TreeAllocated.h"
#include "base/platform/Vector.h"

namespace android {
class ABitReader;
}

namespace TARN {

class TarnFile;  // base/TarnFile.h

// Handler types, as the big-endian numbers of their four characters.
namespace HandlerType {
constexpr uint32_t kVideo = 0x76696465;     // "vide"
constexpr uint32_t kSound = 0x736F756E;     // "soun"
constexpr uint32_t kGraphics = 0x47524150;  // "GRAP"
}  // namespace HandlerType

class UuidUsmtAtom;

class FtypAtom {
  public:
    TARN_TREE_ALLOCATED;
    FtypAtom() : majorBrand{0, 0, 0, 0} {}
    static bool IsThisAtom(const char* type);
    int Parse(TarnFile* file, uint32_t size);

    unsigned char majorBrand[4];  // as it stands in the file
};

// Groups the test for "uuid" atoms and the reading of their extended type.
class UuidAtom {
  public:
    static bool IsThisAtom(const char* type);
    // Reads the 16-byte extended type; `size` is not used.
    static int GetType(TarnFile* file, uint32_t size, unsigned char* uuid);
};

// Movie atoms

class MvhdAtom {
  public:
    TARN_TREE_ALLOCATED;
    MvhdAtom();
    static bool IsThisAtom(const char* type);
    int Parse(TarnFile* file, uint32_t size);

    uint8_t version;
    uint32_t flags;               // 24 bits
    uint32_t creationTime32;      // version 0 only
    uint32_t modificationTime32;  // version 0 only
    uint32_t timescale;
    uint32_t duration32;  // version 0 only
    uint32_t rate;        // 16.16
    uint16_t volume;      // 8.8
    unsigned char matrix[36];
    unsigned char preDefined[24];
    uint32_t nextTrackId;
    uint64_t creationTime;  // seconds since 1904, both versions
    uint64_t modificationTime;
    uint64_t duration;  // in `timescale` units, both versions
};

class MehdAtom {
  public:
    TARN_TREE_ALLOCATED;
    MehdAtom() : version(0), flags(0), fragmentDuration(0) {}
    virtual ~MehdAtom() {}
    static bool IsThisAtom(const char* type);
    int Parse(TarnFile* file, uint32_t size);

    uint8_t version;
    uint32_t flags;
    // In movie timescale units. A version-1 duration above 32 bits is held as 0xFFFFFFFF.
    uint32_t fragmentDuration;
};

// The defaults of one track's fragments. Only what the fragment durations need is kept.
class TrexAtom {
  public:
    TARN_TREE_ALLOCATED;
    TrexAtom() : trackId(0), defaultSampleDuration(0) {}
    static bool IsThisAtom(const char* type);
    // 1 when the atom holds its fields; an atom too short for them is passed over, not an
    // error, so that it fails no file.
    int Read(TarnFile* file, uint32_t size);

    uint32_t trackId;
    uint32_t defaultSampleDuration;
};

class MvexAtom {
  public:
    TARN_TREE_ALLOCATED;
    MvexAtom() : mehd(nullptr) {}
    virtual ~MvexAtom();
    MvexAtom(const MvexAtom&) = delete;
    MvexAtom& operator=(const MvexAtom&) = delete;
    static bool IsThisAtom(const char* type);
    int Parse(TarnFile* file, uint32_t size);
    // The trex of `trackId`, or null.
    const TrexAtom* TrexOf(uint32_t trackId) const;

    MehdAtom* mehd;
    KelList<TrexAtom> trexs;  // every well-formed trex, in file order
};

class TrakAtom;

class MoovAtom {
  public:
    TARN_TREE_ALLOCATED;
    MoovAtom();
    ~MoovAtom();
    MoovAtom(const MoovAtom&) = delete;
    MoovAtom& operator=(const MoovAtom&) = delete;
    static bool IsThisAtom(const char* type);
    void Clear();
    int Parse(TarnFile* file, uint32_t size);

    KelList<TrakAtom>* traks;  // every trak, in file order
    UuidUsmtAtom* usmt;
    MvhdAtom* mvhd;
    MvexAtom* mvex;
};

// Track atoms

class TkhdAtom {
  public:
    TARN_TREE_ALLOCATED;
    TkhdAtom();
    static bool IsThisAtom(const char* type);
    int Parse(TarnFile* file, uint32_t size);

    uint8_t version;
    uint32_t flags;  // bit 0: track enabled
    uint32_t creationTime32;
    uint32_t modificationTime32;
    uint32_t trackId;
    uint32_t duration32;
    int16_t layer;
    int16_t alternateGroup;
    int16_t volume;  // 8.8
    unsigned char matrix[36];
    uint32_t width;   // 16.16
    uint32_t height;  // 16.16
    uint64_t creationTime;
    uint64_t modificationTime;
    uint64_t duration;  // in movie timescale units
};

class MdhdAtom {
  public:
    TARN_TREE_ALLOCATED;
    MdhdAtom();
    static bool IsThisAtom(const char* type);
    int Parse(TarnFile* file, uint32_t size);

    uint8_t version;
    uint32_t flags;
    uint32_t creationTime32;
    uint32_t modificationTime32;
    uint32_t timescale;
    uint32_t duration32;
    uint16_t packedLanguage;  // pad bit, then three 5-bit letters
    uint16_t preDefined;
    uint64_t creationTime;
    uint64_t modificationTime;
    uint64_t duration;  // in media `timescale` units
    LanguageISO6392T language;
};

class HdlrAtom {
  public:
    TARN_TREE_ALLOCATED;
    HdlrAtom() : version(0), flags(0), preDefined(0), handlerType(0), name(nullptr) {}
    ~HdlrAtom() { Clear(); }
    HdlrAtom(const HdlrAtom&) = delete;
    HdlrAtom& operator=(const HdlrAtom&) = delete;
    static bool IsThisAtom(const char* type);
    void Clear();
    int Parse(TarnFile* file, uint32_t size);

    uint8_t version;
    uint32_t flags;
    uint32_t preDefined;
    uint32_t handlerType;  // the four characters as a big-endian number: "soun" is 0x736F756E
    StringUTF16BE* name;   // null when there are no name bytes
};

class StsdAtom {
  public:
    TARN_TREE_ALLOCATED;
    class SampleEntry {
      public:
        TARN_TREE_ALLOCATED;
        enum Type {
            TYPE_MP4_AUDIO = 0,
            TYPE_DEFAULT = 1,
        };
        SampleEntry() : type(TYPE_DEFAULT) {}
        explicit SampleEntry(Type entryType) : type(entryType) {}
        virtual ~SampleEntry() = default;
        virtual int Parse(TarnFile* file, uint32_t size) = 0;

        Type type;
    };

    class MP4AudioSampleEntry;

    StsdAtom() : version(0), flags(0), entryCount(0) {}
    virtual ~StsdAtom() { Clear(); }
    StsdAtom(const StsdAtom&) = delete;
    StsdAtom& operator=(const StsdAtom&) = delete;
    static bool IsThisAtom(const char* type);
    void Clear();
    int Parse(TarnFile* file, uint32_t size);

    uint8_t version;
    uint32_t flags;
    uint32_t entryCount;                 // as declared
    TARN::Vector<SampleEntry*> entries;  // the "mp4a" entries only; owned
};

// The "mp4a" entry: only its channel count is kept, from the entry or its audio configuration.
class TARN_TOOLS_DOWNCAST StsdAtom::MP4AudioSampleEntry : public StsdAtom::SampleEntry {
  public:
    class EsdsAtom {
      public:
        explicit EsdsAtom(MP4AudioSampleEntry& owner) : entry(owner) {}
        static bool IsThisAtom(const char* type);
        int Parse(TarnFile* file, uint32_t size);
        // Walks the ES_Descriptor and its AudioSpecificConfig; 0, or a status of the media
        // framework (malformed, unsupported).
        int parseEsds(const void* data, unsigned int size);
        int parseGASpecificConfig(android::ABitReader* reader, unsigned int audioObjectType,
                                  unsigned int channelConfiguration);

        MP4AudioSampleEntry& entry;
    };

    MP4AudioSampleEntry() : SampleEntry(TYPE_MP4_AUDIO), channelCount(0), soundVersion(0) {}
    // An entry of an stsd of `stsdVersion`: only version 0 tables hold QuickTime sound
    // descriptions of versions 1 and 2.
    explicit MP4AudioSampleEntry(uint8_t stsdVersion)
        : SampleEntry(TYPE_MP4_AUDIO),
          channelCount(0),
          soundVersion(0),
          quickTimeVersions(stsdVersion == 0) {}
    static bool IsThisAtom(const char* type);
    void Clear() {}
    int Parse(TarnFile* file, uint32_t size) override;

    uint32_t channelCount;
    // The sound description version the entry was read with: 0, or QuickTime's 1 or 2.
    uint16_t soundVersion;

  private:
    bool quickTimeVersions = true;
};

class StblAtom {
  public:
    TARN_TREE_ALLOCATED;
    StblAtom() : stsd(nullptr) {}
    virtual ~StblAtom() { Clear(); }
    StblAtom(const StblAtom&) = delete;
    StblAtom& operator=(const StblAtom&) = delete;
    static bool IsThisAtom(const char* type);
    void Clear();
    int Parse(TarnFile* file, uint32_t size);

    StsdAtom* stsd;
};

class MinfAtom {
  public:
    TARN_TREE_ALLOCATED;
    MinfAtom() : stbl(nullptr) {}
    virtual ~MinfAtom() { Clear(); }
    MinfAtom(const MinfAtom&) = delete;
    MinfAtom& operator=(const MinfAtom&) = delete;
    static bool IsThisAtom(const char* type);
    void Clear();
    int Parse(TarnFile* file, uint32_t size);

    StblAtom* stbl;
};

class MdiaAtom {
  public:
    TARN_TREE_ALLOCATED;
    MdiaAtom() : mdhd(nullptr), hdlr(nullptr), minf(nullptr) {}
    virtual ~MdiaAtom() { Clear(); }
    MdiaAtom(const MdiaAtom&) = delete;
    MdiaAtom& operator=(const MdiaAtom&) = delete;
    static bool IsThisAtom(const char* type);
    void Clear();
    int Parse(TarnFile* file, uint32_t size);

    MdhdAtom* mdhd;
    HdlrAtom* hdlr;
    MinfAtom* minf;
};

class TrakAtom {
  public:
    TARN_TREE_ALLOCATED;
    TrakAtom() : tkhd(nullptr), mdia(nullptr), usmt(nullptr) {}
    virtual ~TrakAtom() { Clear(); }
    TrakAtom(const TrakAtom&) = delete;
    TrakAtom& operator=(const TrakAtom&) = delete;
    static bool IsThisAtom(const char* type);
    void Clear();
    int Parse(TarnFile* file, uint32_t size);

    TkhdAtom* tkhd;
    MdiaAtom* mdia;
    UuidUsmtAtom* usmt;
};

// Fragment random-access atoms

class TfraAtom {
  public:
    TARN_TREE_ALLOCATED;
    class Entry {
      public:
        TARN_TREE_ALLOCATED;
        Entry() : time(0), moofOffset(0), trafNumber(0), trunNumber(0), sampleNumber(0) {}
        uint64_t time;          // presentation time; a version-0 time zero-extended
        uint64_t moofOffset;    // of the moof holding the sample, from the data source's start
        uint32_t trafNumber;    // the traf in that moof, from 1
        uint32_t trunNumber;    // the trun in that traf, from 1
        uint32_t sampleNumber;  // the sample in that trun, from 1
    };

    TfraAtom() : version(0), flags(0), trackId(0) {}
    ~TfraAtom() { Clear(); }
    TfraAtom(const TfraAtom&) = delete;
    TfraAtom& operator=(const TfraAtom&) = delete;
    static bool IsThisAtom(const char* type);
    void Clear() { entries.Clear(); }
    // Runs on a new object only: it appends to `entries` without clearing them.
    int Parse(TarnFile* file, uint32_t size);

    uint8_t version;  // 1: 64-bit time and offset
    uint32_t flags;
    uint32_t trackId;
    KelList<Entry> entries;
};

class MfraAtom {
  public:
    TARN_TREE_ALLOCATED;
    MfraAtom() = default;
    ~MfraAtom() { Clear(); }
    MfraAtom(const MfraAtom&) = delete;
    MfraAtom& operator=(const MfraAtom&) = delete;
    static bool IsThisAtom(const char* type);
    void Clear() { tfras.Clear(); }
    int Parse(TarnFile* file, uint32_t size);

    KelList<TfraAtom> tfras;  // every tfra, in file order
};

}  // namespace TARN
