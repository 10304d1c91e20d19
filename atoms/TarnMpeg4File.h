// The root of the parsed tree: the walk over the top-level atoms of a data source.
#pragma once

#include <cstdint>

#include "atoms/StandardAtoms.h"
#include "atoms/TarnAtoms.h"
#include "base/TarnExport.h"
#include "base/TreePool.h"

namespace TARN {

class TarnFile;  // base/TarnFile.h

class TARN_TOOLS_EXPORT TarnMpeg4File {
  public:
    TarnMpeg4File();
    ~TarnMpeg4File();
    TarnMpeg4File(const TarnMpeg4File&) = delete;
    TarnMpeg4File& operator=(const TarnMpeg4File&) = delete;

    // Deletes the tree and frees its pool.
    void Clear();
    // Parses the `size` bytes of the data source from its current position (position 0).
    // 0 when the file is accepted, else the result code of the atom that failed.
    int Parse(TarnFile* file, int64_t size);
    // Parses only the first PROF atom; nothing after it is read.
    int ParseProfOnly(TarnFile* file, int64_t size);

    UuidProfAtom* prof;
    UuidMtsdAtom* mtsd;
    MoovAtom* moov;
    MfraAtom* mfra;
    FtypAtom* ftyp;

  private:
    // What the tree's objects are made from; Clear() gives it back whole.
    TreePool pool;
};

}  // namespace TARN
