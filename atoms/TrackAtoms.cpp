// trak and its track header, media atoms and sample descriptions.
#include <new>

#include "atoms/ChildWalk.h"
#include "atoms/FileBounds.h"
#include "atoms/FormatConstants.h"
#include "atoms/FullAtomFields.h"
#include "atoms/MacintoshLanguages.h"
#include "atoms/TarnAtoms.h"
#include "base/TreePool.h"
#include "base/TreeText.h"

namespace TARN {

namespace {

// Of the four rule sets only this one passes true last, and of the four atoms only trak takes a
// child known by its uuid (usmt) instead of a four-character type.
constexpr ChildWalkRules kTrakRules{kResultTrak, kResultTrak, FitCheck::kAfterChild, true};
constexpr ChildWalkRules kMdiaRules{kResultMdia, kResultMdia, FitCheck::kAfterChild, false};
constexpr ChildWalkRules kMinfRules{kResultMinf, kResultMinf, FitCheck::kAfterChild, false};
constexpr ChildWalkRules kStblRules{kResultStbl, kResultStbl, FitCheck::kAfterChild, false};

// Payload bytes without the atom header. Version 0 takes 4 for version and flags, 20 up to the
// duration, 16 up to the matrix, 36 for the matrix and 8 for width and height: 84. Version 1
// widens two times and the duration by 4 bytes each, giving 96; mdhd grows from 24 to 36 the same
// way.
constexpr uint32_t kTkhdFields = 84;
constexpr uint32_t kTkhdFieldsVersion1 = 96;
constexpr uint32_t kMdhdFields = 24;
constexpr uint32_t kMdhdFieldsVersion1 = 36;
constexpr uint32_t kHdlrFields = 24;  // the name takes the rest

}  // namespace

bool TrakAtom::IsThisAtom(const char* type) { return IsAtomType(type, "trak"); }

void TrakAtom::Clear() {
    delete tkhd;
    delete mdia;
    delete usmt;
    // The pointers go back to null because Parse and the destructor both call Clear, and a stale
    // pointer would be deleted twice.
    tkhd = nullptr;
    mdia = nullptr;
    usmt = nullptr;
}

// The slots are not tested after the walk, so a missing tkhd, mdia or usmt is no error here and
// leaves its pointer null. Users of the tree must check.
int TrakAtom::Parse(TarnFile* file, uint32_t size) {
    Clear();
    return WalkChildren(file, size, kTrakRules, [&](const ChildAtom& child) {
        return TakeFirstOfKind(file, child, kResultTrak, usmt, tkhd, mdia);
    });
}

bool TkhdAtom::IsThisAtom(const char* type) { return IsAtomType(type, "tkhd"); }

TkhdAtom::TkhdAtom()
    : version(0),
      flags(0),
      creationTime32(0),
      modificationTime32(0),
      trackId(0),
      duration32(0),
      layer(0),
      alternateGroup(0),
      volume(0),
      matrix{},
      width(0),
      height(0),
      creationTime(0),
      modificationTime(0),
      duration(0) {}

int TkhdAtom::Parse(TarnFile* file, uint32_t size) {
    // The version is still unread, so only the shorter layout can be required at this point.
    if (size < kTkhdFields) return kResultTkhd;
    if (!ReadVersionAndFlags(file, &version, &flags)) return kResultTkhd;
    const bool isVersion1 = version == 1;
    // A version 1 atom of 90 bytes passes the first test but lacks room for the 64-bit fields, so
    // it fails here. Any version other than 1 is read with the 32-bit layout.
    if (isVersion1 && size < kTkhdFieldsVersion1) return kResultTkhd;
    // The chain reads in file order and stops at the first failure; the skips step over reserved
    // fields. Moving or dropping one term would shift every field after it. The last term takes
    // the bytes beyond the known layout, so the parent's walk continues at the next atom.
    const bool read =
        ReadVersionedField(file, isVersion1, &creationTime32, &creationTime) &&
        ReadVersionedField(file, isVersion1, &modificationTime32, &modificationTime) &&
        file->ReadValue(&trackId, 4) && file->SkipAtom(4) &&
        ReadVersionedField(file, isVersion1, &duration32, &duration) && file->SkipAtom(8) &&
        file->ReadValue(&layer, 2) && file->ReadValue(&alternateGroup, 2) &&
        file->ReadValue(&volume, 2) && file->SkipAtom(2) &&
        file->ReadBuffer(matrix, sizeof(matrix)) && file->ReadValue(&width, 4) &&
        file->ReadValue(&height, 4) &&
        SkipTrailingBytes(file, size, isVersion1 ? kTkhdFieldsVersion1 : kTkhdFields);
    return read ? kResultOk : kResultTkhd;
}

bool MdiaAtom::IsThisAtom(const char* type) { return IsAtomType(type, "mdia"); }

void MdiaAtom::Clear() {
    delete mdhd;
    delete hdlr;
    delete minf;
    mdhd = nullptr;
    hdlr = nullptr;
    minf = nullptr;
}

int MdiaAtom::Parse(TarnFile* file, uint32_t size) {
    Clear();
    return WalkChildren(file, size, kMdiaRules, [&](const ChildAtom& child) {
        return TakeFirstOfKind(file, child, kResultMdia, mdhd, hdlr, minf);
    });
}

bool MdhdAtom::IsThisAtom(const char* type) { return IsAtomType(type, "mdhd"); }

MdhdAtom::MdhdAtom()
    : version(0),
      flags(0),
      creationTime32(0),
      modificationTime32(0),
      timescale(0),
      duration32(0),
      packedLanguage(0),
      preDefined(0),
      creationTime(0),
      modificationTime(0),
      duration(0) {}

int MdhdAtom::Parse(TarnFile* file, uint32_t size) {
    if (size < kMdhdFields) return kResultMdhd;
    if (!ReadVersionAndFlags(file, &version, &flags)) return kResultMdhd;
    const bool isVersion1 = version == 1;
    if (isVersion1 && size < kMdhdFieldsVersion1) return kResultMdhd;
    const bool read =
        ReadVersionedField(file, isVersion1, &creationTime32, &creationTime) &&
        ReadVersionedField(file, isVersion1, &modificationTime32, &modificationTime) &&
        file->ReadValue(&timescale, 4) &&
        ReadVersionedField(file, isVersion1, &duration32, &duration) &&
        file->ReadValue(&packedLanguage, 2) && file->ReadValue(&preDefined, 2) &&
        SkipTrailingBytes(file, size, isVersion1 ? kMdhdFieldsVersion1 : kMdhdFields);
    if (!read) return kResultMdhd;
    // The same 16 bits hold either a Macintosh language number or three 5-bit letters, each stored
    // minus 0x60: "eng" is 5, 14, 7, packed as 0x15C7. Only `language` gets the converted code;
    // `packedLanguage` keeps the file's value.
    if (IsMacintoshLanguage(packedLanguage)) {
        language.Set(MacintoshLanguageToIso(packedLanguage));
    } else {
        language.Set(packedLanguage);
    }
    return kResultOk;
}

bool HdlrAtom::IsThisAtom(const char* type) { return IsAtomType(type, "hdlr"); }

void HdlrAtom::Clear() {
    // The text is cleared while its string object still exists; the object then returns to the
    // pool it was made from.
    if (name != nullptr) TreeText::Clear(name);
    TreePool::Delete(name);
    name = nullptr;
}

int HdlrAtom::Parse(TarnFile* file, uint32_t size) {
    if (size < kHdlrFields) return kResultHdlr;
    Clear();
    if (!ReadVersionAndFlags(file, &version, &flags) || !file->ReadValue(&preDefined, 4) ||
        !file->ReadValue(&handlerType, 4) || !file->SkipAtom(12)) {
        return kResultHdlr;
    }
    // Cannot wrap, since sizes below 24 were refused above. Exactly 24 means no name, which is
    // valid and leaves `name` null.
    const uint32_t nameSize = size - kHdlrFields;
    if (nameSize == 0) return kResultOk;
    // Tested before the string is made, so a declared size beyond the file fails early.
    if (!FileHolds(file, nameSize)) return kResultHdlr;
    name = TreePool::New<StringUTF16BE>();
    if (name == nullptr) return kResultHdlr;
    // A single byte holds no UTF-16 unit.
    if (TreeText::Load(name, file, nameSize)) return kResultOk;
    // A failed load leaves no partly filled name behind.
    Clear();
    return kResultHdlr;
}

bool MinfAtom::IsThisAtom(const char* type) { return IsAtomType(type, "minf"); }

void MinfAtom::Clear() {
    delete stbl;
    stbl = nullptr;
}

int MinfAtom::Parse(TarnFile* file, uint32_t size) {
    Clear();
    return WalkChildren(file, size, kMinfRules, [&](const ChildAtom& child) {
        return TakeFirstOfKind(file, child, kResultMinf, stbl);
    });
}

bool StblAtom::IsThisAtom(const char* type) { return IsAtomType(type, "stbl"); }

void StblAtom::Clear() {
    delete stsd;
    stsd = nullptr;
}

int StblAtom::Parse(TarnFile* file, uint32_t size) {
    Clear();
    return WalkChildren(file, size, kStblRules, [&](const ChildAtom& child) {
        return TakeFirstOfKind(file, child, kResultStbl, stsd);
    });
}

bool StsdAtom::IsThisAtom(const char* type) { return IsAtomType(type, "stsd"); }

void StsdAtom::Clear() {
    // The vector holds plain pointers, so clearing it alone would leak the entries.
    for (size_t i = 0; i < entries.size(); ++i) delete entries[i];
    entries.clear();
}

// The entry count alone bounds the walk. An entry object exists only once its header was read,
// so a count beyond the file allocates no more than the file holds.
int StsdAtom::Parse(TarnFile* file, uint32_t /*size*/) {
    Clear();
    if (!ReadVersionAndFlags(file, &version, &flags) || !file->ReadValue(&entryCount, 4)) {
        return kResultStsd;
    }
    for (uint32_t i = 0; i < entryCount; ++i) {
        uint32_t payload = 0;
        char type[5];
        if (!file->GetAtomSizeAndName(&payload, type)) return kResultStsd;
        // Other entry types are skipped but still use up the count: with three declared entries
        // and one "mp4a", `entryCount` is 3 and `entries` holds 1.
        if (!MP4AudioSampleEntry::IsThisAtom(type)) {
            if (!file->SkipAtom(payload)) return kResultStsd;
            continue;
        }
        MP4AudioSampleEntry* entry = new (std::nothrow) MP4AudioSampleEntry(version);
        if (entry == nullptr) return kResultStsd;
        // The vector owns the entry from here on, before it is parsed. If the insert fails,
        // nothing else holds the pointer, so it is deleted by hand.
        if (entries.insertAt(entry, entries.size()) < 0) {
            delete entry;
            return kResultStsd;
        }
        const int result = entry->Parse(file, payload);
        // The entry's own code goes up, such as 34 rather than 28. The failed entry stays in
        // `entries` until Clear deletes it.
        if (result != kResultOk) return result;
    }
    return kResultOk;
}

}  // namespace TARN
