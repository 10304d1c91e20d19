// MTDF definitions and MTDT metadata records with their values.
#include <cinttypes>
#include <cstdio>
#include <new>

#include "atoms/CountedList.h"
#include "atoms/FileBounds.h"
#include "atoms/FormatConstants.h"
#include "atoms/TarnAtoms.h"
#include "base/TreePool.h"
#include "base/TreeText.h"

namespace TARN {

namespace {

// Reads two counted record lists and the value each metadata record carries. An atom's Parse takes
// a 2-byte count and hands the rest of the payload to WalkCountedList, whose items parse
// themselves from the same file position, so fields must be read in stored order. A metadata
// record first reads its head, then lets encoding and type choose the value: digits, a nested
// object, raw bytes or text. Nested chapter and artwork values walk lists of their own under the
// rules below. Failures come back as the atom's result code.
constexpr uint32_t kDescriptionCapacity = sizeof(MtdfAtom::Definition::description);
constexpr uint32_t kChapterSetHeadSize = 16;
constexpr uint32_t kChapterPointSize = 4;
constexpr uint32_t kArtworkSize = 12;

// A record starts only while more than its head is left.
constexpr CountedListRules kDefinitionRules{kResultMtdf, kRecordHeadSize + 1, Leftover::kRefused};
// Bytes too few to start another record are tolerated here, where the definition list refuses
// them.
constexpr CountedListRules kRecordRules{kResultMtdt, kRecordHeadSize + 1, Leftover::kSkipped};
// A chapter set starts only with room for its head and one point.
constexpr CountedListRules kChapterSetRules{kResultMtdt, kChapterSetHeadSize + kChapterPointSize,
                                            Leftover::kRefused};
// The points are walked over exactly count times 4 bytes, so a leftover would mean the count and
// the size disagree.
constexpr CountedListRules kChapterPointRules{kResultMtdt, kChapterPointSize, Leftover::kRefused};
constexpr CountedListRules kArtworkRules{kResultMtdt, kArtworkSize, Leftover::kRefused};

// Creates a `T` in `slot` and parses `size` bytes of value into it.
template <typename T>
int ParseNewValue(T*& slot, TarnFile* file, uint32_t size) {
    // The slot must be null on entry, since its old pointer is overwritten without a delete;
    // Metadata::Parse ensures this by calling Clear first. The object is stored before it is
    // parsed, so after a failed parse the record still owns it and Clear can delete it.
    slot = new (std::nothrow) T();
    if (slot == nullptr) return kResultMtdt;
    return slot->Parse(file, size);
}

}  // namespace

// MTDF

MtdfAtom::MtdfAtom() : entryCount(0), definitions(TreePool::New<KelList<Definition>>()) {}

MtdfAtom::~MtdfAtom() { TreePool::Delete(definitions); }

bool MtdfAtom::IsThisAtom(const char* type) { return IsAtomType(type, "MTDF"); }

int MtdfAtom::Parse(TarnFile* file, uint32_t size) {
    // The constructor cannot report a failed allocation, so a missing list is turned into a parse
    // error here.
    if (definitions == nullptr) return kResultMtdf;
    definitions->Clear();
    // Keeps size - 2 below from wrapping around to a huge unsigned payload.
    if (size < 2) return kResultMtdf;
    if (!file->ReadValue(&entryCount, 2)) return kResultMtdf;
    // Definitions must fill the payload exactly.
    return WalkCountedList(file, definitions, entryCount, size - 2, kDefinitionRules);
}

// Reads the head in stored order, then the description. The record's size field counts the head
// too, so it is claimed whole and must be at least kRecordHeadSize.
int MtdfAtom::Definition::Parse(TarnFile* file, ItemBytes& bytes) {
    if (!file->ReadValue(&size, 2) || !file->ReadValue(&type, 4) ||
        !file->ReadValue(&packedLanguage, 2)) {
        return kResultMtdf;
    }
    language.Set(packedLanguage);
    if (!file->ReadValue(&encodingType, 2)) return kResultMtdf;
    if (!bytes.Claim(size)) return kResultMtdf;
    // The description must fit its 32 bytes.
    if (size < kRecordHeadSize || DescriptionSize() > kDescriptionCapacity) return kResultMtdf;
    // Fills only DescriptionSize() bytes of the fixed array, so a full-length description leaves
    // no room for a terminating zero.
    if (!file->ReadBuffer(description, DescriptionSize())) return kResultMtdf;
    return kResultOk;
}

// MTDT

MtdtAtom::MtdtAtom() : entryCount(0), metadataList(TreePool::New<KelList<Metadata>>()) {}

MtdtAtom::~MtdtAtom() { TreePool::Delete(metadataList); }

bool MtdtAtom::IsThisAtom(const char* type) { return IsAtomType(type, "MTDT"); }

int MtdtAtom::Parse(TarnFile* file, uint32_t size) {
    if (metadataList == nullptr) return kResultMtdt;
    metadataList->Clear();
    if (size < 2) return kResultMtdt;
    if (!file->ReadValue(&entryCount, 2)) return kResultMtdt;
    // Unlike MTDF, bytes after the last record are skipped.
    return WalkCountedList(file, metadataList, entryCount, size - 2, kRecordRules);
}

MtdtAtom::Metadata::Metadata()
    : size(0),
      type(0),
      languageFlag(0),
      packedLanguage(0),
      encodingType(0),
      binaryData(nullptr),
      trackProperty(nullptr),
      chapterIndex(nullptr),
      metadataSample(nullptr),
      text(nullptr) {}

// Returns the record to holding no value, whichever form the last parse gave it. Each pointer is
// released the way it was obtained: the raw block through TreePool, the nested objects with
// delete. All are then nulled, so a second Clear or a new Parse finds nothing stale.
void MtdtAtom::Metadata::Clear() {
    TreePool::Release(binaryData);
    delete trackProperty;
    delete chapterIndex;
    delete metadataSample;
    // Text normally points at the member ownText, which was not allocated on its own and must not
    // be deleted; only a separate object is.
    if (text != &ownText) delete text;
    TreeText::Clear(&ownText);
    binaryData = nullptr;
    trackProperty = nullptr;
    chapterIndex = nullptr;
    metadataSample = nullptr;
    text = nullptr;
}

int MtdtAtom::Metadata::Parse(TarnFile* file, ItemBytes& bytes) {
    Clear();
    if (!file->ReadValue(&size, 2) || !file->ReadValue(&type, 4) ||
        !file->ReadValue(&packedLanguage, 2)) {
        return kResultMtdt;
    }
    // The top bit is a flag and the low 15 bits are the language: 0x95C7 gives flag 1 and language
    // 0x15C7.
    languageFlag = static_cast<uint8_t>(packedLanguage >> 15);
    language.Set(static_cast<unsigned short>(packedLanguage & 0x7FFF));
    if (!file->ReadValue(&encodingType, 2)) return kResultMtdt;
    // The size check must precede MetadataSize(), which is meaningful only for a record at least
    // as long as its head.
    if (!bytes.Claim(size) || size < kRecordHeadSize) return kResultMtdt;
    const uint32_t valueSize = MetadataSize();

    // Under the numeric encoding the type picks the layout. Types without a case leave the switch
    // and are kept as raw bytes further down.
    if (encodingType == Encoding::kNumeric) {
        switch (type) {
            case MetadataType::kChapterIndex:
                return ParseNewValue(chapterIndex, file, valueSize);
            case MetadataType::kTrackProperty:
                return ParseNewValue(trackProperty, file, valueSize);
            case MetadataType::kSigned16: {
                int16_t number = 0;
                if (valueSize != 2 || !file->ReadValue(&number, 2)) return kResultMtdt;
                // The longest value, -32768, takes 6 characters and the terminator, 7 of the 8
                // bytes.
                char digits[8];
                std::snprintf(digits, sizeof(digits), "%d", number);
                return StoreDigits(digits);
            }
            case MetadataType::kUnsigned32A:
            case MetadataType::kUnsigned32B: {
                uint32_t number = 0;
                if (valueSize != 4 || !file->ReadValue(&number, 4)) return kResultMtdt;
                // The longest value, 4294967295, takes 10 characters and the terminator.
                char digits[16];
                std::snprintf(digits, sizeof(digits), "%" PRIu32, number);
                return StoreDigits(digits);
            }
            default:
                break;
        }
    } else if (encodingType == Encoding::kArtwork) {
        return ParseNewValue(metadataSample, file, valueSize);
    }

    // Raw bytes, or text in any other encoding, read straight into the block that keeps it.
    if (valueSize == 0 || !FileHolds(file, valueSize)) return kResultMtdt;
    if (encodingType == Encoding::kNumeric) {
        // The member takes the block before the read, so a failed read leaves it for Clear to
        // release.
        binaryData = static_cast<unsigned char*>(TreePool::Allocate(valueSize));
        if (binaryData == nullptr || !file->ReadBuffer(binaryData, valueSize)) return kResultMtdt;
        return kResultOk;
    }
    if (!TreeText::Load(&ownText, file, valueSize)) return kResultMtdt;
    text = &ownText;
    return kResultOk;
}

// Keeps a number as text, so readers find it through the same pointer as a text value. That
// pointer is set only once the copy has succeeded.
int MtdtAtom::Metadata::StoreDigits(const char* digits) {
    if (!TreeText::Set(&ownText, digits)) return kResultMtdt;
    text = &ownText;
    return kResultOk;
}

int MtdtAtom::Metadata::TrackProperty::Parse(TarnFile* file, uint32_t payload) {
    // The layout is fixed: 4 bytes, 1 byte, 1 skipped and 2 bytes make 8, so another length is
    // refused before anything is read.
    if (payload != 8) return kResultMtdt;
    if (!file->ReadValue(&kind, 4) || !file->ReadValue(&extra1, 1) || !file->SkipAtom(1) ||
        !file->ReadValue(&extra2, 2)) {
        return kResultMtdt;
    }
    return kResultOk;
}

// Chapter index: sets of points, which must fill the value exactly.

MtdtAtom::Metadata::ChapterIndex::ChapterIndex()
    : setCount(0), sets(TreePool::New<KelList<ChapterSet>>()) {}

MtdtAtom::Metadata::ChapterIndex::~ChapterIndex() { TreePool::Delete(sets); }

int MtdtAtom::Metadata::ChapterIndex::Parse(TarnFile* file, uint32_t payload) {
    if (sets == nullptr) return kResultMtdt;
    sets->Clear();
    // The smallest index is its 4-byte head, one 16-byte set head and one 4-byte point, 24 in all.
    if (payload < 24) return kResultMtdt;
    if (!file->SkipAtom(2) || !file->ReadValue(&setCount, 2)) return kResultMtdt;
    return WalkCountedList(file, sets, setCount, payload - 4, kChapterSetRules);
}

MtdtAtom::Metadata::ChapterSet::ChapterSet()
    : value1(0), value2(0), pointCount(0), points(TreePool::New<KelList<ChapterPoint>>()) {}

MtdtAtom::Metadata::ChapterSet::~ChapterSet() { TreePool::Delete(points); }

// A set has no size field, so its length follows from its point count, known only after the
// 16-byte head is read.
int MtdtAtom::Metadata::ChapterSet::Parse(TarnFile* file, ItemBytes& bytes) {
    if (points == nullptr) return kResultMtdt;
    points->Clear();
    if (!file->ReadValue(&value1, 4) || !file->SkipAtom(4) || !file->ReadValue(&value2, 4) ||
        !file->ReadValue(&pointCount, 2) || !file->SkipAtom(2)) {
        return kResultMtdt;
    }
    // Bytes after the last set are judged by the chapter index.
    const uint32_t pointsSize = kChapterPointSize * static_cast<uint32_t>(pointCount);
    // Three points claim 16 + 12 = 28 bytes. Claiming before the points are read stops a set whose
    // claim is refused before its list is filled.
    if (!bytes.Claim(kChapterSetHeadSize + pointsSize)) return kResultMtdt;
    return WalkCountedList(file, points, pointCount, pointsSize, kChapterPointRules);
}

// A point's size is fixed by kChapterPointRules, so it makes no claim of its own.
int MtdtAtom::Metadata::ChapterPoint::Parse(TarnFile* file, ItemBytes&) {
    return file->ReadValue(&value, 4) ? kResultOk : kResultMtdt;
}

// Artwork references.

MtdtAtom::Metadata::MetadataSample::MetadataSample()
    : artworkSelectionFlag(0), artworkCount(0), artworks(TreePool::New<KelList<Artwork>>()) {}

MtdtAtom::Metadata::MetadataSample::~MetadataSample() { TreePool::Delete(artworks); }

int MtdtAtom::Metadata::MetadataSample::Parse(TarnFile* file, uint32_t payload) {
    if (artworks == nullptr) return kResultMtdt;
    artworks->Clear();
    // The head is 4 bytes of flag, 4 skipped and 4 of count. A payload of 36 thus leaves 24 bytes,
    // room for two artworks; this check also lets through a payload of 12 with none.
    if (payload < 12) return kResultMtdt;
    if (!file->ReadValue(&artworkSelectionFlag, 4) || !file->SkipAtom(4) ||
        !file->ReadValue(&artworkCount, 4)) {
        return kResultMtdt;
    }
    return WalkCountedList(file, artworks, artworkCount, payload - 12, kArtworkRules);
}

int MtdtAtom::Metadata::Artwork::Parse(TarnFile* file, ItemBytes&) {
    // The last 4 bytes hold nothing kept, but must be passed over to complete the 12 of
    // kArtworkSize; otherwise the next artwork would start too early.
    if (!file->ReadValue(&id, 4) || !file->ReadValue(&sampleNumber, 4) || !file->SkipAtom(4)) {
        return kResultMtdt;
    }
    return kResultOk;
}

}  // namespace TARN
