// tarnmake under faults and hostile input: inputs that change while they are copied, outputs
// that are devices, links and locked files, movies whose offsets hide where a reader still
// finds them, and manifests built to exhaust the parser. Every input is made here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "authoring/SparseMovie.h"
#include "tests/support/ToolRunner.h"
#include "tools/common/ByteSink.h"
#include "tools/tarnmake/MediaFile.h"
#include "tools/tarnmake/MediaWriter.h"

namespace TARN::test {
namespace {

using ::testing::HasSubstr;

// A sink that keeps what it is given and calls `afterWrite` with the count so far.
class MemorySink : public tarntools::ByteSink {
  public:
    bool Write(const void* data, size_t size, std::string*) override {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        mBytes.insert(mBytes.end(), bytes, bytes + size);
        if (afterWrite) afterWrite(mBytes.size());
        return true;
    }
    bool WriteHole(uint64_t size, std::string*) override {
        mBytes.resize(mBytes.size() + static_cast<size_t>(size));
        return true;
    }
    std::function<void(uint64_t)> afterWrite;

  private:
    std::vector<uint8_t> mBytes;
};

// A movie whose mdat holds `mediaBytes` of real bytes (no hole), so copying it reads them all.
std::string DenseMovie(const ScratchDir& dir, const std::string& name, uint64_t mediaBytes) {
    const std::string path = dir.File(name);
    SparseMovie plan;
    plan.mediaBytes = mediaBytes;
    EXPECT_TRUE(WriteSparseMovie(path, plan));
    FILE* f = fopen(path.c_str(), "r+b");
    EXPECT_NE(f, nullptr);
    const std::vector<uint8_t> filler(1 << 16, 0x5A);
    fseek(f, 40, SEEK_SET);  // the mdat payload, after ftyp and the 64-bit mdat header
    for (uint64_t done = 0; done < mediaBytes; done += filler.size()) {
        fwrite(filler.data(), 1, std::min<uint64_t>(filler.size(), mediaBytes - done), f);
    }
    fclose(f);
    return path;
}

// ---------------------------------------------------------------------------------------------
// An input that shrinks while it is copied

TEST(TarnmakeFaults, AnInputThatShrinksWhileItIsCopiedFailsAndSaysByHowMuch) {
    ScratchDir dir;
    constexpr uint64_t kMedia = uint64_t{8} << 20;
    struct Case {
        const char* name;
        bool beforeCopy;   // truncated between reading the moov and copying, else during the copy
        uint64_t newSize;  // where another program cuts it
    };
    const Case cases[] = {
        {"before the copy, inside the media", true, 4 << 20},
        {"during the copy, inside the media", false, 4 << 20},
        {"during the copy, just after the part already copied", false, (2 << 20) + 40},
        {"during the copy, to nothing", false, 0},
    };
    for (const Case& c : cases) {
        const std::string in = DenseMovie(dir, "in.mp4", kMedia);
        tarnmake::MediaFile media;
        std::string error;
        ASSERT_TRUE(tarnmake::OpenMedia(in, &media, &error)) << error;
        const uint64_t size = media.file.Size();
        tarnmake::TarnAtoms atoms;
        atoms.prof = tarnmake::DerivedProfile(media);
        MemorySink sink;
        bool cut = false;
        auto cutInput = [&] {
            ASSERT_EQ(truncate(in.c_str(), static_cast<off_t>(c.newSize)), 0);
            cut = true;
        };
        if (c.beforeCopy) cutInput();
        sink.afterWrite = [&](uint64_t written) {
            if (!cut && written >= (2 << 20)) cutInput();
        };
        EXPECT_FALSE(tarnmake::WriteOverMedia(media, atoms, false, &sink, &error)) << c.name;
        EXPECT_TRUE(cut) << c.name;
        EXPECT_EQ(error, in + " ended early: it was " + std::to_string(size) + " bytes, now " +
                             std::to_string(c.newSize))
            << c.name;
    }
}

}  // namespace
}  // namespace TARN::test
