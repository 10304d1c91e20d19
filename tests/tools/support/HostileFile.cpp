/*
 * Authors a file of one audio track and one title record, with the hostile bytes placed in both.
 */
#include "tests/tools/support/HostileFile.h"

#include <vector>

#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnAtomWriter.h"

namespace TARN::test {

std::string WriteHostileFile(const ScratchDir& dir) {
    TarnFileSpec plan;
    TrackSpec track = AudioTrack(2, "eng");
    // The letters are appended apart because \x80ab would be read as one hex escape.
    track.handler = std::string("\xff\x80", 2) + "ab";
    plan.movie.tracks.push_back(track);
    UserMetadata usmt;
    usmt.records = std::vector<MetadataRecord>{
        TextRecord(1, "eng", "\x1b[31mred\x07 line\nnext\xc2\x85 tab\t\\")};
    plan.movie.usmt = usmt;
    return dir.Write("bad\nname\xff\xfe.tarn", TarnFileBytes(plan).Data());
}

}  // namespace TARN::test
