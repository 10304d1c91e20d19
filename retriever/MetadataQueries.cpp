// The queries over the user metadata: texts, languages, raw values and encoding types of
// metadata records, the user-defined types, the chapter index and the track property.
#include "retriever/MetadataSelection.h"
#include "retriever/TarnMetadataRetriever.h"

namespace TARN {

namespace {

using TrackProperty = MtdtAtom::Metadata::TrackProperty;

// Copies a record's text into `out`. A record whose value is a lone zero unit holds an empty
// text, and its copy is an empty string: an answer. Only a copy that cannot be made fails.
bool CopyText(StringUTF16BE* text, StringUTF16BE* out) {
    return out->Set(text) != 0 || text->Len() == 0;
}

}  // namespace

// Slot 0 is the movie and slot N the N-th track, hence the track count plus one: a movie with two
// tracks has three slots, 0 to 2. The index is built on first use and reused until Clear().
RecordIndex* TarnMetadataRetriever::RecordsOf(int index) {
    if (index < 0) return nullptr;
    return mRecordIndexes.Of(SearchMtdtAtom(index), static_cast<uint32_t>(index),
                             getTarnMetadataTrackCount() + 1);
}

// The position of a language in the list is the itemIndex of its record in the ranked queries for
// the same type and track. getTarnIconImage() relies on this when it turns a chosen language into
// a record, so no record may be skipped here.
int TarnMetadataRetriever::extractTarnMetadataLanguage(int type, int trackIndex,
                                                       KelList<LanguageISO6392T>* languages) {
    if (languages == nullptr) return 0;
    return FillFromRecords(RecordsOf(trackIndex), type, languages,
                           [](const MtdtAtom::Metadata& record, LanguageISO6392T* out) {
                               *out = record.language;
                               return true;
                           });
}

// One record without text, or one failed copy, fails the whole query. With three records of which
// the second has no text, the result is 0 and the list keeps two elements, the second one
// unfilled.
int TarnMetadataRetriever::extractTarnMetadata(int type, int trackIndex,
                                               KelList<StringUTF16BE>* texts) {
    if (texts == nullptr) return 0;
    return FillFromRecords(RecordsOf(trackIndex), type, texts,
                           [](const MtdtAtom::Metadata& record, StringUTF16BE* out) {
                               return record.text != nullptr && CopyText(record.text, out);
                           });
}

int TarnMetadataRetriever::extractTarnMetadataEncodingType(int type, int trackIndex,
                                                           KelList<unsigned short>* encodings) {
    if (encodings == nullptr) return 0;
    return FillFromRecords(RecordsOf(trackIndex), type, encodings,
                           [](const MtdtAtom::Metadata& record, unsigned short* out) {
                               *out = record.encodingType;
                               return true;
                           });
}

// Reads one record by rank, so a neighbour without text does not matter: where the list query
// fails at the second of three records, itemIndex 2 here still returns the third.
int TarnMetadataRetriever::extractTarnMetadata(int type, int trackIndex, int itemIndex,
                                               StringUTF16BE* text) {
    if (text == nullptr) return 0;
    MtdtAtom::Metadata* record = NthRecord(RecordsOf(trackIndex), type, itemIndex);
    if (record == nullptr || record->text == nullptr) return 0;
    return CopyText(record->text, text) ? 1 : 0;
}

int TarnMetadataRetriever::extractTarnMetadataAtBinary(int type, int trackIndex, int itemIndex,
                                                       ByteStream* value) {
    if (value == nullptr) return 0;
    MtdtAtom::Metadata* record = NthRecord(RecordsOf(trackIndex), type, itemIndex);
    if (record == nullptr || record->binaryData == nullptr) return 0;
    return value->Load(record->binaryData, record->MetadataSize()) != 0 ? 1 : 0;
}

// Needs only the record itself, so it also answers for a record that has neither text nor binary
// value.
int TarnMetadataRetriever::extractTarnMetadataEncodingType(int type, int trackIndex, int itemIndex,
                                                           unsigned short* encoding) {
    if (encoding == nullptr) return 0;
    MtdtAtom::Metadata* record = NthRecord(RecordsOf(trackIndex), type, itemIndex);
    if (record == nullptr) return 0;
    *encoding = record->encodingType;
    return 1;
}

// Looks only at the movie's own records (index 0), since it takes no track index. `flag` must
// point to storage; it is written only on success.
int TarnMetadataRetriever::extractTarnArtworkSelectionFlag(int type, int itemIndex,
                                                           uint32_t* flag) {
    MtdtAtom::Metadata* record = NthRecord(RecordsOf(0), type, itemIndex);
    if (record == nullptr || record->metadataSample == nullptr) return 0;
    *flag = record->metadataSample->artworkSelectionFlag;
    return 1;
}

// This query and the two after it walk the same definitions in the same order, so element i of
// each complete list describes the same definition.
int TarnMetadataRetriever::extractTarnUserDefinedMetadataType(int trackIndex,
                                                              KelList<uint32_t>* types) {
    if (types == nullptr) return 0;
    return FillFromDefinitions(SearchMtdfAtom(trackIndex), types,
                               [](const MtdfAtom::Definition& definition, uint32_t* out) {
                                   *out = definition.type;
                                   return true;
                               });
}

int TarnMetadataRetriever::extractTarnUserDefinedMetadataTypeLanguage(
    int trackIndex, KelList<LanguageISO6392T>* languages) {
    if (languages == nullptr) return 0;
    return FillFromDefinitions(SearchMtdfAtom(trackIndex), languages,
                               [](const MtdfAtom::Definition& definition, LanguageISO6392T* out) {
                                   *out = definition.language;
                                   return true;
                               });
}

int TarnMetadataRetriever::extractTarnUserDefinedMetadataTypeDescription(
    int trackIndex, KelList<StringUTF16BE>* descriptions) {
    if (descriptions == nullptr) return 0;
    return FillFromDefinitions(
        SearchMtdfAtom(trackIndex), descriptions,
        [](const MtdfAtom::Definition& definition, StringUTF16BE* out) {
            // A description of fewer than two bytes leaves the element
            // empty; a longer one that cannot be copied fails the query.
            const uint32_t size = definition.DescriptionSize();
            // A size of 0 or 1 holds no whole UTF-16 unit, so it passes whatever Set() returns.
            // With a size of 6, a Set() that returns 0 ends the query with 0.
            return out->Set(const_cast<unsigned char*>(definition.description), size) != 0 ||
                   size < 2;
        });
}

// The result points into the parsed tree, so it must not be used after Clear() or a new data
// source.
MtdtAtom::Metadata::ChapterIndex* TarnMetadataRetriever::extractTarnChapterIndex() {
    MtdtAtom::Metadata* record = FirstRecord(SearchMtdtAtom(0), MetadataType::kChapterIndex);
    return record != nullptr ? record->chapterIndex : nullptr;
}

// Index 0 is the movie, which is not a track. The returned object is the tree's own, updated in
// place: a second call for the same track rewrites what the first caller's pointer shows, and
// Clear() ends its life.
MtdtAtom::Metadata::TrackProperty* TarnMetadataRetriever::extractTarnTrackProperty(int trackIndex) {
    if (trackIndex == 0) return nullptr;
    MtdtAtom::Metadata* record =
        FirstRecord(SearchMtdtAtom(trackIndex), MetadataType::kTrackProperty);
    if (record == nullptr || record->trackProperty == nullptr) return nullptr;

    // The derived fields are refreshed from the track's own atoms on every call.
    TrackProperty* property = record->trackProperty;
    // Defaults come first so that each early return below leaves a complete answer: a track
    // without mdia, for example, keeps its real ID but reports "und" and TRACK_TYPE_OTHER.
    property->trackId = 0;
    property->language.Set("und");
    property->trackType = TrackProperty::TRACK_TYPE_OTHER;
    TrakAtom* trak = SearchTrakAtom(trackIndex);
    if (trak == nullptr) return property;
    if (trak->tkhd != nullptr) property->trackId = trak->tkhd->trackId;
    if (trak->mdia == nullptr) return property;
    if (trak->mdia->mdhd != nullptr) property->language = trak->mdia->mdhd->language;
    if (trak->mdia->hdlr == nullptr) return property;
    const uint32_t handler = trak->mdia->hdlr->handlerType;
    // The kind in the metadata and the handler in the track must agree. A media kind with a
    // graphics handler matches no branch and stays TRACK_TYPE_OTHER.
    if (property->kind == TrackPropertyKind::kMedia && handler == HandlerType::kVideo) {
        property->trackType = TrackProperty::TRACK_TYPE_VIDEO;
    } else if (property->kind == TrackPropertyKind::kMedia && handler == HandlerType::kSound) {
        property->trackType = TrackProperty::TRACK_TYPE_AUDIO;
    } else if (property->kind == TrackPropertyKind::kGraphics &&
               handler == HandlerType::kGraphics) {
        property->trackType = TrackProperty::TRACK_TYPE_GRAPHICS;
    }
    return property;
}

// Picks default track IDs in one pass over the tracks. An ID of -1 means no matching track was
// found; graphics can also be -2, for graphics tracks of which none is enabled. When the result is
// 0, neither output is written.
int TarnMetadataRetriever::extractTarnDefaultTrackID(int* audioTrackId, int* graphicsTrackId) {
    if (mMpeg4File == nullptr || mMpeg4File->moov == nullptr ||
        mMpeg4File->moov->traks == nullptr || mMpeg4File->moov->traks->Count() == 0) {
        return 0;
    }
    KelList<TrakAtom>* traks = mMpeg4File->moov->traks;
    int audio = -1;
    int graphics = -1;
    for (unsigned i = 0; i < traks->Count(); ++i) {
        TrakAtom* trak = traks->Get(i);
        // A track missing any of these atoms cannot be classified and is passed over, without
        // failing the query.
        if (trak->tkhd == nullptr || trak->mdia == nullptr || trak->mdia->hdlr == nullptr ||
            trak->usmt == nullptr || trak->usmt->mtdt == nullptr) {
            continue;
        }
        MtdtAtom::Metadata* record = FirstRecord(trak->usmt->mtdt, MetadataType::kTrackProperty);
        if (record == nullptr || record->trackProperty == nullptr) continue;
        const uint32_t kind = record->trackProperty->kind;
        const uint32_t handler = trak->mdia->hdlr->handlerType;
        const int trackId = static_cast<int>(trak->tkhd->trackId);
        // Bit 0 of the track header flags marks the track as enabled.
        const bool enabled = (trak->tkhd->flags & 1) != 0;
        if (kind == TrackPropertyKind::kMedia && handler == HandlerType::kSound) {
            // The first audio track is the fallback and each enabled one replaces it, so the last
            // enabled track wins. IDs 1 (enabled), 2 (disabled) and 3 (enabled) give 3; with none
            // enabled the answer is 1.
            if (audio == -1 || enabled) audio = trackId;
        } else if (kind == TrackPropertyKind::kGraphics && handler == HandlerType::kGraphics) {
            // Unlike audio, a disabled graphics track is never chosen, only noted as -2. A
            // disabled track 4 alone gives -2; followed by an enabled track 5, it gives 5.
            if (graphics == -1) graphics = -2;
            if (enabled) graphics = trackId;
        }
    }
    *audioTrackId = audio;
    *graphicsTrackId = graphics;
    // Success means the tracks were examined, so both IDs may still be -1.
    return 1;
}

}  // namespace TARN
