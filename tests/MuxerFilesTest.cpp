// Files written by a real muxer (ffmpeg), made Tarn files by a PROF atom appended at the top
// level: the tree holds the tracks as the muxer wrote them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "atoms/StandardAtoms.h"
#include "atoms/TarnMpeg4File.h"
#include "authoring/TarnAtomWriter.h"
#include "tests/support/AtomParsing.h"

namespace TARN {
namespace {

// The shell's exit status answers the question: 0 only when ffmpeg was found and ran, with both
// output streams thrown away.
bool FfmpegAvailable() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

// A private directory for the muxer's output, removed with the object.
class TempDir {
  public:
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string. When it
    // fails mPath stays empty, which Mux takes as a refusal and the destructor as nothing to
    // remove.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnmuxXXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) mPath = pattern;
    }
    ~TempDir() {
        // The error-code form of remove_all keeps a failed cleanup from throwing out of the
        // destructor.
        std::error_code error;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, error);
    }
    const std::string& path() const { return mPath; }

  private:
    std::string mPath;
};

// Runs ffmpeg with `arguments` into a file of the directory, then appends a PROF atom.
bool Mux(const TempDir& dir, const std::string& arguments, TarnWriter* out) {
    const std::string path = dir.path() + "/out.mp4";
    // The shell splits `arguments` into words, so a case may hold many options in one string.
    // -nostdin keeps ffmpeg from taking the test's input.
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -nostdin -y " + arguments + " " + path;
    if (dir.path().empty() || std::system(command.c_str()) != 0) return false;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    if (bytes.empty()) return false;
    // The muxer's bytes go in first and unchanged, so the chunk offsets its moov holds stay right.
    // A PROF put in front would shift the media under them.
    out->Bytes(bytes);
    WriteProf(*out, ProfContents{});
    return true;
}

struct ExpectedTrack {
    const char* handler;
    const char* language;
    uint32_t mediaTimescale;
    int channels;  // -1: no audio entry
};

struct MuxerCase {
    const char* name;
    const char* arguments;
    std::vector<ExpectedTrack> tracks;
    bool fragmented;
};

// Packs four ASCII characters with the first in the high byte, as a big-endian reader sees them:
// "soun" becomes 0x736F756E.
uint32_t Fourcc(const char* code) {
    return static_cast<uint32_t>(code[0]) << 24 | static_cast<uint32_t>(code[1]) << 16 |
           static_cast<uint32_t>(code[2]) << 8 | static_cast<uint32_t>(code[3]);
}

TEST(MuxerFiles, TracksComeOutAsTheMuxerWroteThem) {
    if (!FfmpegAvailable()) GTEST_SKIP() << "ffmpeg is not installed; muxer files not tested";
    // An AAC track's media timescale is its sample rate, and the video's is set with
    // -video_track_timescale. The second case names no language, so "und" is expected.
    const MuxerCase cases[] = {
        {"stereo AAC",
         "-f lavfi -i sine=frequency=440:duration=0.2:sample_rate=44100 -ac 2 -c:a aac -t 0.2 "
         "-metadata:s:a:0 language=fra",
         {{"soun", "fra", 44100, 2}},
         false},
        {"5.1 AAC",
         "-f lavfi -i sine=frequency=440:duration=0.2:sample_rate=48000 -ac 6 -c:a aac -t 0.2",
         {{"soun", "und", 48000, 6}},
         false},
        {"fragmented video and audio",
         "-f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=duration=0.3:sample_rate=44100 "
         "-t 0.3 -c:v mpeg4 -video_track_timescale 9000 -c:a aac -ac 1 "
         "-metadata:s:v:0 language=eng -metadata:s:a:0 language=deu "
         "-movflags frag_keyframe+empty_moov",
         {{"vide", "eng", 9000, -1}, {"soun", "deu", 44100, 1}},
         true},
    };
    for (const MuxerCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TarnWriter w;
        ASSERT_TRUE(Mux(dir, c.arguments, &w)) << "ffmpeg failed: " << c.arguments;

        TarnMpeg4File root;
        ASSERT_EQ(test::ParseFile(root, w).result, kResultOk);
        ASSERT_NE(root.moov, nullptr);
        ASSERT_NE(root.moov->mvhd, nullptr);
        // This is the muxer's movie timescale, which does not follow the media timescales checked
        // below.
        EXPECT_EQ(root.moov->mvhd->timescale, 1000u);
        ASSERT_EQ(root.moov->traks->Count(), c.tracks.size());
        for (unsigned int i = 0; i < c.tracks.size(); ++i) {
            SCOPED_TRACE(i);
            const ExpectedTrack& expected = c.tracks[i];
            const TrakAtom* trak = root.moov->traks->Get(i);
            ASSERT_NE(trak->tkhd, nullptr);
            // The muxer numbers tracks from 1, while Get counts from 0.
            EXPECT_EQ(trak->tkhd->trackId, i + 1);
            ASSERT_NE(trak->mdia, nullptr);
            EXPECT_STREQ(trak->mdia->mdhd->language.Code(), expected.language);
            EXPECT_EQ(trak->mdia->mdhd->timescale, expected.mediaTimescale);
            EXPECT_EQ(trak->mdia->hdlr->handlerType, Fourcc(expected.handler));
            const StsdAtom* stsd = trak->mdia->minf->stbl->stsd;
            ASSERT_NE(stsd, nullptr);
            // A video track still has an stsd, but the parser keeps no entry for it.
            if (expected.channels < 0) {
                EXPECT_TRUE(stsd->entries.isEmpty());
                continue;
            }
            ASSERT_EQ(stsd->entries.size(), 1u);
            // The cast is unchecked: it relies on this being an audio track, and the size check
            // above makes entry 0 exist.
            const auto* entry = static_cast<const StsdAtom::MP4AudioSampleEntry*>(stsd->entries[0]);
            EXPECT_EQ(entry->channelCount, static_cast<uint32_t>(expected.channels));
        }

        // A plain file must have neither fragment structure, or a false mvex or mfra would go
        // unseen.
        if (!c.fragmented) {
            EXPECT_EQ(root.moov->mvex, nullptr);
            EXPECT_EQ(root.mfra, nullptr);
            continue;
        }
        EXPECT_NE(root.moov->mvex, nullptr);
        ASSERT_NE(root.mfra, nullptr);
        ASSERT_EQ(root.mfra->tfras.Count(), c.tracks.size());
        for (unsigned int i = 0; i < c.tracks.size(); ++i) {
            EXPECT_EQ(root.mfra->tfras.Get(i)->trackId, i + 1);
            // How many fragments there are is left to the muxer, so only the presence of an entry
            // is checked.
            EXPECT_GE(root.mfra->tfras.Get(i)->entries.Count(), 1u);
        }
    }
}

}  // namespace
}  // namespace TARN
