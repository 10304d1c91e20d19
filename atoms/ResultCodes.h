// Every result code of the atom parsers. 0 is success everywhere; a parent passes a child's
// code up unchanged, so a failed parse names the innermost atom that failed.
#pragma once

#include "base/TarnExport.h"

namespace TARN {

enum ResultCode : int {
    kResultOk = 0,
    kResultTopLevel = -1,  // top-level header, extended type or skip
    kResultMoov = 4,
    kResultMvhd = 5,
    kResultTrak = 6,
    kResultTkhd = 7,
    kResultMdia = 13,
    kResultMdhd = 14,
    kResultHdlr = 15,
    kResultMinf = 16,
    kResultStbl = 26,
    kResultStsd = 28,
    kResultMp4a = 34,        // audio sample entry and its esds
    kResultAllocation = 63,  // a top-level atom object
    kResultFtyp = 64,
    kResultMissingAtom = 95,  // no moov or no PROF
    kResultMehd = 128,
    kResultMvex = 129,
    kResultTfra = 137,
    kResultMfra = 138,
    kResultProf = 1000,
    kResultFprf = 1001,
    kResultAprf = 1002,
    kResultVprf = 1003,
    kResultUsmt = 1004,
    kResultMtdf = 1005,
    kResultMtdt = 1006,
    kResultMthd = 1007,
    kResultMdst = 1008,
    kResultMtsm = 1009,
    kResultMtsd = 1010,
};

struct ResultCodeInfo {
    int code;
    const char* name;         // short name, for example "mvhd"
    const char* description;  // one line
};

// The entry of `code`, or null for a value that no parser returns.
TARN_TOOLS_EXPORT const ResultCodeInfo* LookupResultCode(int code);

}  // namespace TARN
