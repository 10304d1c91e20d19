// The vendor "uuid" atoms: the profile (PROF), the user metadata (USMT) and the metadata
// sample store (MTSD).
#pragma once

#include <cstdint>

#include "atoms/FormatConstants.h"
#include "atoms/ResultCodes.h"
#include "base/TarnTypes.h"
#include "base/TreeAllocated.h"

namespace TARN {

class ItemBytes;  // atoms/CountedList.h
class TarnFile;   // base/TarnFile.h

// PROF: per-stream profile numbers, one FPRF child, then any mix of APRF and VPRF children.

class UuidProfFprfAtom {
  public:
    TARN_TREE_ALLOCATED;
    UuidProfFprfAtom() : value(0) {}
    static bool IsThisAtom(const char* type);
    int Parse(TarnFile* file, uint32_t size);

    uint32_t value;
};

class UuidProfAprfAtom {
  public:
    TARN_TREE_ALLOCATED;
    UuidProfAprfAtom() : values{} {}
    static bool IsThisAtom(const char* type);
    int Parse(TarnFile* file, uint32_t size);

    uint32_t values[8];
};

class UuidProfVprfAtom {
  public:
    TARN_TREE_ALLOCATED;
    UuidProfVprfAtom() : id(0), values{}, visualSize(0), pixelAspectRatio(0) {}
    static bool IsThisAtom(const char* type);
    int Parse(TarnFile* file, uint32_t size);

    uint32_t id;
    uint32_t values[7];
    uint32_t visualSize;        // width << 16 | height
    uint32_t pixelAspectRatio;  // numerator << 16 | denominator
};

class UuidProfAtom {
  public:
    TARN_TREE_ALLOCATED;
    UuidProfAtom();
    ~UuidProfAtom();
    UuidProfAtom(const UuidProfAtom&) = delete;
    UuidProfAtom& operator=(const UuidProfAtom&) = delete;

    static bool IsThisType(const unsigned char* uuid);
    int Parse(TarnFile* file, uint32_t size);

    uint8_t version;
    uint32_t flags;       // 24 bits
    uint32_t entryCount;  // children declared, FPRF included
    UuidProfFprfAtom* fprf;
    KelList<UuidProfAprfAtom>* aprfs;
    KelList<UuidProfVprfAtom>* vprfs;
};

// MTDF: definitions of user-defined metadata types.
class MtdfAtom {
  public:
    TARN_TREE_ALLOCATED;
    class Definition {
      public:
        TARN_TREE_ALLOCATED;
        Definition() : size(0), type(0), packedLanguage(0), encodingType(0), description{} {}
        int Parse(TarnFile* file, ItemBytes& bytes);
        uint32_t DescriptionSize() const { return size - kRecordHeadSize; }

        uint16_t size;  // the whole record, its 10-byte head included
        uint32_t type;
        uint16_t packedLanguage;
        LanguageISO6392T language;
        uint16_t encodingType;
        unsigned char description[32];  // UTF-16BE, DescriptionSize() bytes valid
    };

    MtdfAtom();
    ~MtdfAtom();
    MtdfAtom(const MtdfAtom&) = delete;
    MtdfAtom& operator=(const MtdfAtom&) = delete;

    static bool IsThisAtom(const char* type);
    int Parse(TarnFile* file, uint32_t size);

    uint16_t entryCount;
    KelList<Definition>* definitions;
};

// MTDT: the metadata records, each with a type, a language and one value.
class MtdtAtom {
  public:
    TARN_TREE_ALLOCATED;
    class Metadata {
      public:
        TARN_TREE_ALLOCATED;
        class TrackProperty {
          public:
            TARN_TREE_ALLOCATED;
            enum TrackTypes {
                TRACK_TYPE_VIDEO = 0,
                TRACK_TYPE_AUDIO = 1,
                TRACK_TYPE_GRAPHICS = 2,
                TRACK_TYPE_OTHER = 3,
            };

            TrackProperty()
                : kind(0), extra1(0), extra2(0), trackId(0), trackType(TRACK_TYPE_OTHER) {}
            int Parse(TarnFile* file, uint32_t size);

            uint32_t kind;  // TrackPropertyKind
            uint8_t extra1;
            uint16_t extra2;
            // Filled by the track property query, not read from the record.
            uint32_t trackId;
            LanguageISO6392T language;
            TrackTypes trackType;
        };

        class ChapterPoint {
          public:
            TARN_TREE_ALLOCATED;
            ChapterPoint() : value(0) {}
            int Parse(TarnFile* file, ItemBytes& bytes);

            uint32_t value;
        };

        class ChapterSet {
          public:
            TARN_TREE_ALLOCATED;
            ChapterSet();
            ~ChapterSet();
            ChapterSet(const ChapterSet&) = delete;
            ChapterSet& operator=(const ChapterSet&) = delete;
            int Parse(TarnFile* file, ItemBytes& bytes);

            uint32_t value1;
            uint32_t value2;
            uint16_t pointCount;
            KelList<ChapterPoint>* points;
        };

        class ChapterIndex {
          public:
            TARN_TREE_ALLOCATED;
            ChapterIndex();
            ~ChapterIndex();
            ChapterIndex(const ChapterIndex&) = delete;
            ChapterIndex& operator=(const ChapterIndex&) = delete;
            int Parse(TarnFile* file, uint32_t size);

            uint16_t setCount;
            KelList<ChapterSet>* sets;
        };

        class Artwork {
          public:
            TARN_TREE_ALLOCATED;
            Artwork() : id(0), sampleNumber(0) {}
            int Parse(TarnFile* file, ItemBytes& bytes);

            uint32_t id;            // the MTHD id of the sample index
            uint32_t sampleNumber;  // counted from 1 in that index's MDST
        };

        // The value of an artwork-reference record.
        class MetadataSample {
          public:
            TARN_TREE_ALLOCATED;
            MetadataSample();
            ~MetadataSample();
            MetadataSample(const MetadataSample&) = delete;
            MetadataSample& operator=(const MetadataSample&) = delete;
            int Parse(TarnFile* file, uint32_t size);

            uint32_t artworkSelectionFlag;
            uint32_t artworkCount;
            KelList<Artwork>* artworks;
        };

        Metadata();
        ~Metadata() { Clear(); }
        Metadata(const Metadata&) = delete;
        Metadata& operator=(const Metadata&) = delete;

        int Parse(TarnFile* file, ItemBytes& bytes);
        void Clear();
        uint32_t MetadataSize() const { return size - kRecordHeadSize; }
        // Stores the decimal digits of a number as the record's text.
        int StoreDigits(const char* digits);

        uint16_t size;  // the whole record, its 10-byte head included
        uint32_t type;
        uint8_t languageFlag;  // bit 15 of the packed language word
        uint16_t packedLanguage;
        LanguageISO6392T language;
        uint16_t encodingType;
        // At most one value is set.
        unsigned char* binaryData;  // MetadataSize() bytes
        TrackProperty* trackProperty;
        ChapterIndex* chapterIndex;
        MetadataSample* metadataSample;
        StringUTF16BE* text;  // a record's own text points at ownText

        // The text's storage inside the record, so that a text record costs no string object
        // of its own.
        StringUTF16BE ownText;
    };

    MtdtAtom();
    ~MtdtAtom();
    MtdtAtom(const MtdtAtom&) = delete;
    MtdtAtom& operator=(const MtdtAtom&) = delete;

    static bool IsThisAtom(const char* type);
    int Parse(TarnFile* file, uint32_t size);

    uint16_t entryCount;
    KelList<Metadata>* metadataList;
};

// MTHD: the header of a sample index.
class MthdAtom {
  public:
    TARN_TREE_ALLOCATED;
    MthdAtom() : value1(0), value2(0), id(0) {}
    static bool IsThisAtom(const char* type);
    int Parse(TarnFile* file, uint32_t size);

    uint32_t value1;
    uint32_t value2;
    uint32_t id;  // artwork references name the index by it
};

// MDST: the sample table, byte ranges of the MTSD atom.
class MdstAtom {
  public:
    TARN_TREE_ALLOCATED;
    class Sample {
      public:
        TARN_TREE_ALLOCATED;
        Sample() : value(0), offset(0), size(0) {}
        int Parse(TarnFile* file, ItemBytes& bytes);

        uint32_t value;
        uint32_t offset;  // from the MTSD atom's first byte
        uint32_t size;
    };

    MdstAtom();
    ~MdstAtom();
    MdstAtom(const MdstAtom&) = delete;
    MdstAtom& operator=(const MdstAtom&) = delete;

    static bool IsThisAtom(const char* type);
    int Parse(TarnFile* file, uint32_t size);

    uint32_t sampleCount;
    KelList<Sample>* samples;  // sample number k is samples->Get(k - 1)
};

// MTSM: the sample index, an MTHD header and an MDST table.
class MtsmAtom {
  public:
    TARN_TREE_ALLOCATED;
    MtsmAtom() : mthd(nullptr), mdst(nullptr) {}
    ~MtsmAtom() { Clear(); }
    MtsmAtom(const MtsmAtom&) = delete;
    MtsmAtom& operator=(const MtsmAtom&) = delete;

    static bool IsThisAtom(const char* type);
    void Clear();
    int Parse(TarnFile* file, uint32_t size);

    MthdAtom* mthd;
    MdstAtom* mdst;
};

// USMT: the user-metadata atom of the movie and of each track.
class UuidUsmtAtom {
  public:
    TARN_TREE_ALLOCATED;
    UuidUsmtAtom() : mtdf(nullptr), mtdt(nullptr), mtsm(nullptr) {}
    ~UuidUsmtAtom() { Clear(); }
    UuidUsmtAtom(const UuidUsmtAtom&) = delete;
    UuidUsmtAtom& operator=(const UuidUsmtAtom&) = delete;

    static bool IsThisType(const unsigned char* uuid);
    void Clear();
    int Parse(TarnFile* file, uint32_t size);

    MtdfAtom* mtdf;
    MtdtAtom* mtdt;
    MtsmAtom* mtsm;
};

// MTSD: the store of metadata samples. Only its position is kept; samples are read on demand.
class UuidMtsdAtom {
  public:
    TARN_TREE_ALLOCATED;
    UuidMtsdAtom() : offset(0) {}
    static bool IsThisType(const unsigned char* uuid);
    int Parse(TarnFile* file, uint32_t size);

    int64_t offset;  // the atom's first byte, from the start of the data source
};

}  // namespace TARN
