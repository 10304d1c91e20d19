/*
 * Turns a parser's numeric result into a short name and a one-line description by searching a
 * constant table. Each entry carries its own code, because the codes have wide gaps and one is
 * negative, so they cannot serve as indexes. The result points into the table, which lasts as long
 * as the program, so the caller must not free it.
 */
#include "atoms/ResultCodes.h"

namespace TARN {

namespace {

// Holds an entry for every ResultCode. A code added to the enum needs one here too, or the lookup
// returns null for it.
const ResultCodeInfo kResultCodes[] = {
    {kResultOk, "ok", "the file was accepted"},
    {kResultTopLevel, "top-level",
     "a top-level atom header, extended type or skip could not be read"},
    {kResultMoov, "moov", "the movie atom is malformed or has no track"},
    {kResultMvhd, "mvhd", "the movie header is too short or cannot be read"},
    {kResultTrak, "trak", "a track atom is malformed"},
    {kResultTkhd, "tkhd", "a track header is too short or cannot be read"},
    {kResultMdia, "mdia", "a media atom is malformed"},
    {kResultMdhd, "mdhd", "a media header is too short or cannot be read"},
    {kResultHdlr, "hdlr", "a handler atom is too short or its name cannot be read"},
    {kResultMinf, "minf", "a media information atom is malformed"},
    {kResultStbl, "stbl", "a sample table atom is malformed"},
    {kResultStsd, "stsd", "a sample description atom is malformed"},
    {kResultMp4a, "mp4a", "an audio sample entry or its ES descriptor is malformed or unsupported"},
    {kResultAllocation, "allocation", "a top-level atom object could not be allocated"},
    {kResultFtyp, "ftyp", "the file type atom is too short or cannot be read"},
    {kResultMissingAtom, "missing-atom", "the file has no movie atom or no profile atom"},
    {kResultMehd, "mehd", "the movie extends header is too short or cannot be read"},
    {kResultMvex, "mvex", "the movie extends atom is malformed"},
    {kResultTfra, "tfra", "a track fragment random access atom is malformed"},
    {kResultMfra, "mfra", "the movie fragment random access atom is malformed"},
    {kResultProf, "PROF", "the profile atom is malformed"},
    {kResultFprf, "FPRF", "a file profile record is not 12 bytes or cannot be read"},
    {kResultAprf, "APRF", "an audio profile record is not 36 bytes or cannot be read"},
    {kResultVprf, "VPRF", "a video profile record is not 44 bytes or cannot be read"},
    {kResultUsmt, "USMT", "a user-metadata atom is malformed"},
    {kResultMtdf, "MTDF", "a user-defined metadata type definition is malformed"},
    {kResultMtdt, "MTDT", "a metadata record is malformed"},
    {kResultMthd, "MTHD", "a metadata sample header is not 24 bytes or cannot be read"},
    {kResultMdst, "MDST", "a metadata sample table is malformed"},
    {kResultMtsm, "MTSM", "a metadata sample index atom is malformed"},
    {kResultMtsd, "MTSD", "the metadata sample store is malformed"},
};

}  // namespace

const ResultCodeInfo* LookupResultCode(int code) {
    // The loop variable must stay a reference: the address of a copy would dangle after the
    // return.
    for (const ResultCodeInfo& info : kResultCodes) {
        if (info.code == code) return &info;
    }
    // Success has an entry of its own, so null means an unknown code such as 8, not kResultOk.
    return nullptr;
}

}  // namespace TARN
