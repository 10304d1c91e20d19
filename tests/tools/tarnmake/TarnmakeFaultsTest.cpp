// tarnmake under faults and hostile input: inputs that change while they are copied, outputs
// that are devices, links and locked files, movies whose offsets hide where a reader still
// finds them, and manifests built to exhaust the parser. Every input is made here.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "authoring/SparseMovie.h"
#include "fuzz/TarnmakeMediaHarness.h"
#include "tests/tools/support/ToolRunner.h"
#include "tools/common/ByteSink.h"
#include "tools/tarnmake/BoxTree.h"
#include "tools/tarnmake/HeaderEdits.h"
#include "tools/tarnmake/MediaFile.h"
#include "tools/tarnmake/MediaWriter.h"

namespace TARN::test {
namespace {

using ::testing::HasSubstr;

// A sink that keeps what it is given and calls `afterWrite` with the count so far.
class MemorySink : public tarntools::ByteSink {
  public:
    // Always reports success, so that a failed copy can only come from the input. The callback
    // runs once the bytes are kept, which lets a test act between two steps of a copy.
    bool Write(const void* data, size_t size, std::string*) override {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        mBytes.insert(mBytes.end(), bytes, bytes + size);
        if (afterWrite) afterWrite(mBytes.size());
        return true;
    }
    // A hole is kept as real zeros and does not call afterWrite, so only written bytes can set off
    // a test's callback.
    bool WriteHole(uint64_t size, std::string*) override {
        mBytes.resize(mBytes.size() + static_cast<size_t>(size));
        return true;
    }
    // May be left empty, in which case Write skips it.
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
    // Opened for update without truncation, since the atoms that WriteSparseMovie laid out must
    // stay in place around the payload.
    FILE* f = fopen(path.c_str(), "r+b");
    EXPECT_NE(f, nullptr);
    const std::vector<uint8_t> filler(1 << 16, 0x5A);
    fseek(f, 40, SEEK_SET);  // the mdat payload, after ftyp and the 64-bit mdat header
    // Writes blocks of 64 KiB and cuts the last one to what is left, so the moov behind the media
    // is not overwritten: for 4096 media bytes the one write is 4096 bytes long.
    for (uint64_t done = 0; done < mediaBytes; done += filler.size()) {
        fwrite(filler.data(), 1,
               static_cast<size_t>(std::min<uint64_t>(filler.size(), mediaBytes - done)), f);
    }
    fclose(f);
    return path;
}

// ---------------------------------------------------------------------------------------------
// An input that shrinks while it is copied

TEST(TarnmakeFaults, AnInputThatShrinksWhileItIsCopiedFailsAndSaysByHowMuch) {
    // Each case opens a full movie of 8 MiB of media, cuts the file under the open MediaFile, and
    // expects WriteOverMedia to notice. The cut comes either before the call or from the sink's
    // callback, which runs in the middle of the copy.
    ScratchDir dir;
    constexpr uint64_t kMedia = uint64_t{8} << 20;
    struct Case {
        const char* name;
        bool beforeCopy;   // truncated between reading the moov and copying, else during the copy
        uint64_t newSize;  // where another program cuts it
    };
    // The media starts at byte 40 and the moov follows it. A cut at 4 MiB therefore loses the moov
    // and about half of the media, and one at (2 << 20) + 40 keeps exactly the first 2 MiB of
    // media.
    const Case cases[] = {
        {"before the copy, inside the media", true, 4 << 20},
        {"during the copy, inside the media", false, 4 << 20},
        {"during the copy, just after the part already copied", false, (2 << 20) + 40},
        {"during the copy, to nothing", false, 0},
    };
    for (const Case& c : cases) {
        // The case before left in.mp4 cut short, so the movie is made anew at its full length.
        const std::string in = DenseMovie(dir, "in.mp4", kMedia);
        tarnmake::MediaFile media;
        std::string error;
        ASSERT_TRUE(tarnmake::OpenMedia(in, &media, &error)) << error;
        // Taken while the file is whole; the error message must give this as the old size.
        const uint64_t size = media.file.Size();
        tarnmake::TarnAtoms atoms;
        atoms.prof = tarnmake::DerivedProfile(media);
        MemorySink sink;
        bool cut = false;
        // An ASSERT in a lambda returns from the lambda alone. If truncate fails, `cut` stays
        // false and the check after the copy reports it.
        auto cutInput = [&] {
            ASSERT_EQ(truncate(in.c_str(), static_cast<off_t>(c.newSize)), 0);
            cut = true;
        };
        if (c.beforeCopy) cutInput();
        sink.afterWrite = [&](uint64_t written) {
            // The first write that brings the total to 2 MiB or more cuts the file. `cut` keeps
            // later writes from doing it again, and keeps this from acting at all when the cut
            // came before the copy.
            if (!cut && written >= (2 << 20)) cutInput();
        };
        EXPECT_FALSE(tarnmake::WriteOverMedia(media, atoms, false, &sink, &error)) << c.name;
        EXPECT_TRUE(cut) << c.name;
        // The whole message is compared, so both sizes must be right, even when the new one is 0.
        EXPECT_EQ(error, in + " ended early: it was " + std::to_string(size) + " bytes, now " +
                             std::to_string(c.newSize))
            << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Outputs that are not regular files

std::string Slurp(const std::string& path) {
    // Gives a string and not a vector so that a file compares directly with what ReadFifoWhile
    // received.
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Everything written into a FIFO while `run` runs, read by a thread of its own.
std::string ReadFifoWhile(const std::string& fifo, const std::function<void()>& run) {
    std::string received;
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);  // waits for the writer
        char buffer[65536];
        // read gives 0 once the last writer has closed the FIFO, and that ends the loop.
        for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof(buffer))) > 0;) {
            received.append(buffer, static_cast<size_t>(n));
        }
        if (fd >= 0) close(fd);
    });
    run();
    // Returns only after the writer has closed its end. `run` must therefore open the FIFO for
    // writing: if it never did, the reader would stay blocked in its open.
    reader.join();
    return received;
}

// Gives each test a small movie, a manifest that changes its title, and the bytes tarnmake makes
// of the two for a new file. The tests then send the same edit to other kinds of output, or make
// it in place, and expect the same bytes.
class TarnmakeOutputs : public ::testing::Test {
  protected:
    void SetUp() override {
        mManifest = mDir.Write("m.json", std::string(R"({"title": "Edited"})"));
        mMedia = DenseMovie(mDir, "in.mp4", 1 << 20);
        // The reference run writes to a name of its own and leaves mMedia as it was. It has to
        // come before the test body, which may edit mMedia in place.
        ASSERT_EQ(
            RunTool("tarnmake", {mManifest, "--media", mMedia, "-o", mDir.File("ref.mp4")}).status,
            0);
        mExpected = Slurp(mDir.File("ref.mp4"));
    }
    // The title the library reads from a file, or "" when it refuses it.
    static std::string Title(const std::string& path) {
        // The run's status is not looked at. The output keeps tarnprobe's final newline, which is
        // why tests compare with "Edited\n".
        return RunTool("tarnprobe", {"--key", "7", "--language", "en", path}).out;
    }
    std::vector<std::string> Temporaries() const {
        // Tests expect this to be empty after a run, whether the run succeeded or was refused.
        return NamesContaining(mDir.path(), ".tarnmake-");
    }

    ScratchDir mDir;
    std::string mManifest;
    std::string mMedia;
    std::string mExpected;  // what -o gives a new regular file
};

// An output swapped in by a rename would turn the FIFO into a regular file, so the test checks
// both the bytes that arrive and what the path still is afterwards.
TEST_F(TarnmakeOutputs, AFifoOrADeviceIsWrittenIntoAndNeverReplaced) {
    const std::string fifo = mDir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Run without and with --force, since the flag must not turn writing into the FIFO into
    // replacing it.
    for (const bool force : {false, true}) {
        ToolRun run;
        std::vector<std::string> args{mManifest, "--media", mMedia, "-o", fifo};
        if (force) args.push_back("--force");
        const std::string received = ReadFifoWhile(fifo, [&] { run = RunTool("tarnmake", args); });
        EXPECT_EQ(run.status, 0) << run.err;
        // Compared inside EXPECT_TRUE so that a mismatch prints the size received and not a
        // megabyte of media.
        EXPECT_TRUE(received == mExpected) << "force " << force << ": " << received.size();
        struct stat info {};
        // lstat looks at the name itself, so a symlink put in the FIFO's place would show as well.
        ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
    }
    // A character device: written into, whoever runs it; /dev/null stays what it is.
    struct stat before {};
    // Run as root, a writer that replaces its output could swap the device node itself, so the
    // inode and device numbers are taken before the run and compared after it.
    ASSERT_EQ(stat("/dev/null", &before), 0);
    const ToolRun intoNull =
        RunTool("tarnmake", {mManifest, "--media", mMedia, "-o", "/dev/null", "--force"});
    EXPECT_EQ(intoNull.status, 0) << intoNull.err;
    struct stat after {};
    ASSERT_EQ(stat("/dev/null", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);

    // tarnprobe writes its icon through the same writer.
    const std::string demo = mDir.File("demo.tarn");
    ASSERT_EQ(RunTool("tarnmake", {"--demo", "-o", demo}).status, 0);
    // Writes the icon to a regular file first, to have the bytes that the FIFO must receive.
    ASSERT_EQ(RunTool("tarnprobe", {"--icon", mDir.File("icon.png"), demo}).status, 0);
    ToolRun probe;
    const std::string icon = ReadFifoWhile(fifo, [&] {
        probe = RunTool("tarnprobe", {"--icon", fifo, demo});
    });
    EXPECT_EQ(probe.status, 0) << probe.err;
    EXPECT_TRUE(icon == Slurp(mDir.File("icon.png"))) << icon.size();
    EXPECT_THAT(Temporaries(), ::testing::IsEmpty());
}

// Binds a real socket at the output path and expects a refusal although --force is given.
TEST_F(TarnmakeOutputs, ASocketIsRefusedAndKept) {
    const std::string path = mDir.File("socket");
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. A size strictly below it leaves room for the NUL that the
    // copy takes along, so a scratch path that is too long fails here.
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const ToolRun run = RunTool("tarnmake", {mManifest, "--media", mMedia, "-o", path, "--force"});
    // Closing the descriptor does not remove the socket's name, so the lstat below still tells
    // whether tarnmake left it alone.
    close(fd);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(path + ": is a socket: not written"));
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
}

// ---------------------------------------------------------------------------------------------
// Editing in place

TEST_F(TarnmakeOutputs, InPlaceEditsTheFileASymlinkLeadsToAndKeepsItsMode) {
    const std::string link = mDir.File("link.mp4");
    // The target is relative and so is resolved from the link's own directory, where in.mp4 lies.
    ASSERT_EQ(symlink("in.mp4", link.c_str()), 0);
    // An unusual mode on purpose: under the common umask of 022 a new file would get 0644, so a
    // mode that is not carried over shows.
    ASSERT_EQ(chmod(mMedia.c_str(), 0604), 0);
    // Run as root, the edit of another user's file keeps that user's ownership.
    const bool root = geteuid() == 0;
    // Only root may give a file to another user. Anyone else sets their own ids, so for them the
    // ownership check below tells little.
    const uid_t owner = root ? 4321 : geteuid();
    const gid_t group = root ? 4322 : getegid();
    ASSERT_EQ(chown(mMedia.c_str(), owner, group), 0);
    const ToolRun run = RunTool("tarnmake", {mManifest, "--media", link, "--in-place"});
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat info {};
    // lstat shows the link itself; the stat further down shows the file it leads to, whose mode
    // and owner must have survived the edit.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the symlink was replaced by a file";
    ASSERT_EQ(stat(mMedia.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_TRUE(Slurp(mMedia) == mExpected);
    EXPECT_EQ(Title(link), "Edited\n");
}

// The same edit is run twice, and the refused run must leave the bytes as they were for the forced
// one to start from.
TEST_F(TarnmakeOutputs, InPlaceRefusesAReadOnlyFileUnlessForced) {
    const std::string original = Slurp(mMedia);
    // The kernel does not stop root from writing a 0444 file, so when the tests run as root the
    // refusal has to come from tarnmake's own look at the mode.
    ASSERT_EQ(chmod(mMedia.c_str(), 0444), 0);
    const ToolRun refused = RunTool("tarnmake", {mManifest, "--media", mMedia, "--in-place"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, HasSubstr(mMedia + ": is read-only (--force edits it anyway)"));
    EXPECT_TRUE(Slurp(mMedia) == original);
    const ToolRun forced =
        RunTool("tarnmake", {mManifest, "--media", mMedia, "--in-place", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    struct stat info {};
    ASSERT_EQ(stat(mMedia.c_str(), &info), 0);
    // --force gets past the mode but must not change it: the edited file is read-only again.
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    EXPECT_TRUE(Slurp(mMedia) == mExpected);
}

// The edit gives mMedia a new inode, so the second name goes on leading to the old one. This is a
// warning and not a failure: the status stays 0 and the edit is made.
TEST_F(TarnmakeOutputs, InPlaceWarnsThatOtherHardLinksKeepTheOldContents) {
    const std::string other = mDir.File("other.mp4");
    ASSERT_EQ(link(mMedia.c_str(), other.c_str()), 0);
    // Read through one name but valid for both, as they lead to the same inode until the edit.
    const std::string original = Slurp(mMedia);
    const ToolRun run = RunTool("tarnmake", {mManifest, "--media", mMedia, "--in-place"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("warning: " + mMedia +
                                   " has 2 hard links: the edit gives "
                                   "this name a new file, and the other names keep the old "
                                   "contents"));
    EXPECT_TRUE(Slurp(mMedia) == mExpected);
    EXPECT_TRUE(Slurp(other) == original);
}

// First meets a lock held by the test itself, which makes the outcome certain, then lets two real
// runs race, where several outcomes are allowed.
TEST_F(TarnmakeOutputs, ASecondEditOfALockedFileFailsAndChangesNothing) {
    // The lock another run holds for its edit.
    const int held = open(mMedia.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // flock belongs to the open file, not to the process. The tool opens the file anew and so
    // meets this lock, and O_CLOEXEC keeps the descriptor from being passed on to it.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string original = Slurp(mMedia);
    const ToolRun run = RunTool("tarnmake", {mManifest, "--media", mMedia, "--in-place"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(mMedia + ": another run is editing it; nothing written"));
    EXPECT_TRUE(Slurp(mMedia) == original);
    EXPECT_THAT(Temporaries(), ::testing::IsEmpty());
    // Gives up the lock, without which both runs below would be turned away.
    close(held);

    // Two edits at once: the one that fails says so; the file holds the one that succeeded.
    const std::string other = mDir.Write("other.json", std::string(R"({"title": "Other"})"));
    // Sized before the threads start, so each writes an element of its own and the vector is never
    // resized under them.
    std::vector<ToolRun> runs(2);
    std::thread first([&] {
        runs[0] = RunTool("tarnmake", {mManifest, "--media", mMedia, "--in-place"});
    });
    std::thread second([&] {
        runs[1] = RunTool("tarnmake", {other, "--media", mMedia, "--in-place"});
    });
    first.join();
    second.join();
    int succeeded = 0;
    for (const ToolRun& r : runs) {
        if (r.status == 0) {
            ++succeeded;
        } else {
            EXPECT_EQ(r.status, 1);
            // A run that loses either meets the other's lock, or gets past it and finds that the
            // file it read no longer has the name.
            EXPECT_THAT(r.err, ::testing::AnyOf(HasSubstr("another run is editing it"),
                                                HasSubstr("was replaced while it was read")));
        }
    }
    // Both may succeed, one after the other, but they may not both fail.
    EXPECT_GE(succeeded, 1);
    const std::string title = Title(mMedia);
    // With one success the title must be that run's. With two, the test cannot tell which came
    // last, so either title will do.
    if (succeeded == 1) {
        EXPECT_EQ(title, runs[0].status == 0 ? "Edited\n" : "Other\n");
    } else {
        EXPECT_TRUE(title == "Edited\n" || title == "Other\n") << title;
    }
}

TEST_F(TarnmakeOutputs, TheNextRunRemovesTemporariesThatAKilledRunLeft) {
    // Three leftovers that differ in one point each: a temporary of in.mp4 that nobody holds, one
    // that is locked, and a file whose name lacks the tarnmake mark. Only the first may be
    // removed.
    const std::string stale = mDir.Write(".in.mp4.tarnmake-abc123", std::string(1000, 'x'));
    const std::string live = mDir.Write(".in.mp4.tarnmake-def456", std::string(1000, 'y'));
    const std::string unrelated = mDir.Write(".in.mp4.other-abc123", std::string("z"));
    const int held = open(live.c_str(), O_RDONLY | O_CLOEXEC);  // a run still writing it
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // The output here is in.mp4, the name that both temporaries carry between the leading dot and
    // ".tarnmake-".
    const ToolRun run = RunTool("tarnmake", {mManifest, "--media", mMedia, "--in-place"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(unrelated));
    // From here no lock protects the second temporary. Only its name does, as the next run writes
    // in.mp4.copy, whose name begins with in.mp4 but is not the same.
    close(held);
    const ToolRun next =
        RunTool("tarnmake", {mManifest, "--media", mMedia, "-o", mDir.File("in.mp4.copy")});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(std::filesystem::exists(live)) << "another output's temporaries are not its own";
    // Removed by hand, so that anything still found would have been left by one of the two runs.
    std::filesystem::remove(live);
    EXPECT_THAT(Temporaries(), ::testing::IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// Offsets a reader follows, wherever the muxer or an editor put them

using tarnmake::BoxEdit;
using tarnmake::BoxRef;
using tarnmake::BoxTree;

// A top-level atom of that type, or a null one.
BoxRef TopLevel(const BoxTree& tree, const char* type) {
    // The first match wins. A null BoxRef tests as false, as this loop relies on, so callers can
    // test the result in the same way.
    for (BoxRef box = tree.First(); box; box = box.Next()) {
        if (box.Is(type)) return box;
    }
    return BoxRef();
}

// The file with `edit` made to its atoms (each keeps its size form).
std::vector<uint8_t> Edited(const std::vector<uint8_t>& file,
                            const std::function<void(const BoxTree&, BoxEdit*)>& change) {
    BoxTree tree;
    std::string error;
    EXPECT_TRUE(tree.Parse(file, &error)) << error;
    BoxEdit edit(tree, true);
    // The change is recorded in `edit` and takes effect when AppendTo writes the atoms out. The
    // tree is const to it and shows the original file throughout.
    change(tree, &edit);
    std::vector<uint8_t> bytes;
    for (BoxRef box = tree.First(); box; box = box.Next()) edit.AppendTo(box, &bytes);
    return bytes;
}

// Uses a fresh BoxEdit with no changes, so the bytes are those of the parsed tree whatever another
// edit of the same tree has recorded.
std::vector<uint8_t> AtomBytes(const BoxTree& tree, BoxRef box) {
    std::vector<uint8_t> bytes;
    BoxEdit(tree, true).AppendTo(box, &bytes);
    return bytes;
}

// Each trak's stbl moved from mdia/minf to mdia itself, where readers still take it from.
void MoveSampleTablesUp(const BoxTree& tree, BoxEdit* edit) {
    for (BoxRef trak : TopLevel(tree, "moov").Children()) {
        if (!trak.Is("trak")) continue;
        const BoxRef mdia = trak.Child("mdia");
        const BoxRef stbl = mdia.Child("minf").Child("stbl");
        // The order of these two calls loses nothing, because the appended copy is read from the
        // tree and not from the edit.
        edit->Remove(stbl);
        edit->Append(mdia, AtomBytes(tree, stbl));
    }
}

// The first trak's chunk offsets wrapped in an atom tarnmake does not split.
void HideChunkOffsets(const BoxTree& tree, BoxEdit* edit) {
    const BoxRef stbl =
        TopLevel(tree, "moov").Child("trak").Child("mdia").Child("minf").Child("stbl");
    const BoxRef stco = stbl.Child("stco");
    // With no stco there is nothing to hide; the failure ends the helper here and the file stays
    // unedited.
    ASSERT_TRUE(stco);
    const std::vector<uint8_t> table = AtomBytes(tree, stco);
    std::vector<uint8_t> wrapper(8);
    // The size counts the wrapper's own 8-byte header: a table atom of 24 bytes gives a wrapper of
    // 32.
    tarnmake::WriteBE(&wrapper, 0, 4, 8 + table.size());
    std::memcpy(&wrapper[4], "wrap", 4);
    wrapper.insert(wrapper.end(), table.begin(), table.end());
    edit->Remove(stco);
    edit->Append(stbl, wrapper);
}

// The file with its moov written in the 64-bit size form.
std::vector<uint8_t> WithLargeMoov(const std::vector<uint8_t>& file) {
    // Chunk offsets are not adjusted for the 8 bytes that the moov gains, so the moov must lie
    // behind the media, as ffmpeg puts it unless told otherwise.
    BoxTree tree;
    std::string error;
    EXPECT_TRUE(tree.Parse(file, &error)) << error;
    std::vector<uint8_t> bytes;
    for (BoxRef box = tree.First(); box; box = box.Next()) {
        const std::vector<uint8_t> atom = AtomBytes(tree, box);
        if (!box.Is("moov")) {
            bytes.insert(bytes.end(), atom.begin(), atom.end());
            continue;
        }
        std::vector<uint8_t> header(16);
        // A 32-bit size of 1 says that the real size stands in the 8 bytes after the type.
        tarnmake::WriteBE(&header, 0, 4, 1);
        std::memcpy(&header[4], "moov", 4);
        // The new header is 16 bytes where the old one was 8. A moov of 1000 bytes is thus written
        // as 1008: 16 of header and the 992 of payload that follow the old header.
        tarnmake::WriteBE(&header, 8, 8, atom.size() + 8);
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.insert(bytes.end(), atom.begin() + 8, atom.end());
    }
    return bytes;
}

// Whether every moof offset of every tfra names a moof of the file.
bool RandomAccessPointsAtFragments(const std::vector<uint8_t>& file, size_t* entries) {
    *entries = 0;
    BoxTree tree;
    std::string error;
    if (!tree.Parse(file, &error)) return false;
    const BoxRef mfra = TopLevel(tree, "mfra");
    if (!mfra) return false;
    for (BoxRef tfra : mfra.Children()) {
        if (!tfra.Is("tfra")) continue;
        const tarnmake::ByteView p = tfra.payload();
        const bool v1 = tarnmake::ReadBE(p, 0, 1) == 1;
        const uint64_t sizes = tarnmake::ReadBE(p, 8, 4);
        const size_t width = v1 ? 8 : 4;
        // An entry holds a time and a moof offset of `width` bytes each, then three numbers whose
        // lengths, less one, are packed in the low six bits of `sizes`. Version 0 with `sizes` 0
        // gives 2 * 4 + 0 + 3 = 11 bytes an entry, and version 1 gives 19.
        const size_t entry =
            2 * width + static_cast<size_t>(((sizes >> 4) & 3) + ((sizes >> 2) & 3) + (sizes & 3)) +
            3;
        const uint64_t count = tarnmake::ReadBE(p, 12, 4);
        for (uint64_t i = 0; i < count; ++i, ++*entries) {
            // Entries start at byte 16, and the time comes before the offset, hence the extra
            // `width`. With 11-byte entries of version 0, the offset of entry 2 is at 16 + 22 + 4
            // = 42.
            const uint64_t offset =
                tarnmake::ReadBE(p, static_cast<size_t>(16 + i * entry + width), width);
            if (offset + 8 > file.size() ||
                std::memcmp(&file[static_cast<size_t>(offset + 4)], "moof", 4) != 0) {
                return false;
            }
        }
    }
    return true;
}

// Makes short movies with ffmpeg and compares the packets it reads from them before and after
// tarnmake. An offset that no longer leads to its bytes changes a packet's checksum, so the tests
// need not know where the muxer put things. Where ffmpeg cannot be run, the tests are skipped.
class TarnmakeOffsets : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        mManifest = mDir.Write("m.json", std::string(R"({"title": "T"})"));
    }
    // A missing ffmpeg needs no case of its own: the child then exits with 127, which is not 0
    // either.
    static bool HaveFfmpeg() { return RunProgram("ffmpeg", {"-version"}).status == 0; }
    std::string Ffmpeg(const std::string& name, const std::vector<std::string>& options) {
        // The two-second test picture is the first input. `options` may begin with a second input,
        // which must come before the encoder settings, and the output path goes last.
        std::vector<std::string> args{
            "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(mDir.File(name));
        EXPECT_EQ(RunProgram("ffmpeg", args).status, 0) << name;
        return mDir.File(name);
    }
    // What ffmpeg decodes of every stream, packet by packet.
    static std::string Frames(const std::string& path) {
        // The packets are copied and not decoded, and framemd5 prints a line with a checksum for
        // each. A failed run gives "", which a readable file does not, as framemd5 starts with
        // header lines.
        const ToolRun run = RunProgram("ffmpeg", {"-v", "error", "-i", path, "-map", "0", "-c",
                                                  "copy", "-f", "framemd5", "-"});
        return run.status == 0 ? run.out : "";
    }

    ScratchDir mDir;
    std::string mManifest;
};

// tarnmake can only move the tables it finds. One in an unusual place must be found and moved, and
// one inside an atom it does not split must stop the run, since an output with stale offsets would
// play wrong data.
TEST_F(TarnmakeOffsets, ChunkOffsetsUnderAnyContainerMoveOrTheFileIsRefused) {
    const std::string made = Ffmpeg(
        "made.mp4", {"-f", "lavfi", "-i", "sine=duration=2", "-c:v", "mpeg4", "-c:a", "aac"});
    const std::vector<uint8_t> original = ReadBytes(made);
    struct Case {
        const char* name;
        std::function<void(const BoxTree&, BoxEdit*)> edit;
        std::string refusal;  // empty: the media must decode as it did
    };
    const Case cases[] = {
        {"stbl in mdia", MoveSampleTablesUp, ""},
        {"stco in an unknown atom", HideChunkOffsets,
         "a chunk offset table lies inside the 'moov/trak/mdia/minf/stbl/wrap' atom"},
    };
    for (const Case& c : cases) {
        // Edited rewrites the atoms without mending offsets. They stay right because the moov, the
        // only part that changes, comes after the media here.
        const std::string in = mDir.Write("in.mp4", Edited(original, c.edit));
        const std::string frames = Frames(in);
        // The edit keeps the media readable: ffmpeg takes the moved tables too.
        if (c.refusal.empty()) {
            ASSERT_EQ(frames, Frames(made)) << c.name;
        }
        const std::string out = mDir.File("out.mp4");
        // The case before leaves its output here, which would defeat the check that a refused run
        // writes none.
        std::filesystem::remove(out);
        // The moov moves to the front: every chunk offset moves with the media.
        const ToolRun run =
            RunTool("tarnmake", {mManifest, "--media", in, "--faststart", "-o", out});
        if (!c.refusal.empty()) {
            EXPECT_EQ(run.status, 1) << c.name;
            EXPECT_THAT(run.err, HasSubstr(c.refusal)) << c.name;
            EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
            continue;
        }
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(Frames(out), frames) << c.name;
    }
}

// The fuzz target's oracle on the layouts its seeds have: every offset still names its bytes.
TEST_F(TarnmakeOffsets, TheMediaFuzzHarnessAgreesOnEveryMuxerLayout) {
    const std::vector<std::string> audio{"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"};
    // A key frame at least every 5 frames gives the layout that is cut at key frames several
    // fragments: at 25 frames a second, 2 seconds make about ten.
    const std::vector<std::string> video{"-c:v", "mpeg4", "-g", "5"};
    // The layouts differ in where the moov stands, in the container, and in whether the media is
    // in fragments. Their options come after the shared ones.
    const std::vector<std::pair<std::string, std::vector<std::string>>> layouts = {
        {"moov-last.mp4", {}},         {"moov-first.mp4", {"-movflags", "+faststart"}},
        {"quicktime.mov", {}},         {"fragments.mp4", {"-movflags", "frag_keyframe"}},
        {"ismv.ismv", {"-f", "ismv"}},
    };
    for (const auto& [name, options] : layouts) {
        std::vector<std::string> args = audio;
        args.insert(args.end(), video.begin(), video.end());
        args.insert(args.end(), options.begin(), options.end());
        const std::vector<uint8_t> bytes = ReadBytes(Ffmpeg(name, args));
        // Ends the test with the layout's name if ffmpeg wrote nothing, before the harness is
        // given an empty input.
        ASSERT_FALSE(bytes.empty()) << name;
        fuzz::ExerciseTarnmakeMediaOnBytes(bytes.data(), bytes.size());
    }
}

// The 64-bit size form is legal for a small moov too. The run has to read it, and its output has
// to be one that tarnprobe and ffmpeg both still read.
TEST_F(TarnmakeOffsets, AMoovWithA64BitSizeIsWrittenWithA32BitOne) {
    const std::string made =
        Ffmpeg("made.mp4", {"-f", "lavfi", "-i", "sine=duration=2", "-c:v", "mpeg4"});
    const std::string in = mDir.Write("in.mp4", WithLargeMoov(ReadBytes(made)));
    // Checks the hand-made input first, so that a difference after the run cannot be blamed on
    // WithLargeMoov.
    ASSERT_EQ(Frames(in), Frames(made));
    const std::string out = mDir.File("out.mp4");
    const ToolRun run = RunTool("tarnmake", {mManifest, "--media", in, "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("refuses")));
    BoxTree written;
    std::string error;
    // Parsed again from the written file, because the size form is a property of the header bytes
    // and shows in neither the title nor the frames.
    ASSERT_TRUE(written.Parse(ReadBytes(out), &error)) << error;
    ASSERT_TRUE(TopLevel(written, "moov"));
    EXPECT_FALSE(TopLevel(written, "moov").largeSize());
    EXPECT_EQ(RunTool("tarnprobe", {"--key", "7", "--language", "en", out}).out, "T\n");
    EXPECT_EQ(Frames(out), Frames(in));
}

// The mfra's tables hold absolute file offsets of the fragments, so they go stale when atoms are
// put in front of those fragments. The test gives the mfra the open-ended size form and checks
// that its tables are still found and moved.
TEST_F(TarnmakeOffsets, AFinalMfraOfSizeZeroHasItsFragmentOffsetsMoved) {
    const std::string made =
        Ffmpeg("made.mp4", {"-c:v", "mpeg4", "-g", "10", "-movflags", "frag_keyframe"});
    std::vector<uint8_t> bytes = ReadBytes(made);
    BoxTree tree;
    std::string error;
    ASSERT_TRUE(tree.Parse(bytes, &error)) << error;
    const BoxRef mfra = TopLevel(tree, "mfra");
    // Size 0 means "to the end of the file", so the mfra must be the last atom for the change
    // below to keep its extent.
    ASSERT_TRUE(mfra && !mfra.Next());
    // As the last atom, it starts its own size before the end: in a file of 1000 bytes, an mfra of
    // 100 starts at 900.
    const size_t mfraAt = bytes.size() - static_cast<size_t>(mfra.size());
    std::memset(&bytes[mfraAt], 0, 4);  // size 0: to the end of the file
    const std::string in = mDir.Write("in.mp4", bytes);
    size_t entries = 0;
    // Checked on the input first, so that a failure after the run is the run's own. The count
    // taken here is what the output must keep.
    ASSERT_TRUE(RandomAccessPointsAtFragments(bytes, &entries));
    // 50 frames with a key frame at least every 10 make about 5 fragments; the floor of 4 shows
    // that the file has a table worth moving.
    ASSERT_GE(entries, 4u);
    // The Tarn atoms follow the moov, at the front: every fragment after them moves.
    const std::string out = mDir.File("out.mp4");
    const ToolRun run = RunTool("tarnmake", {mManifest, "--media", in, "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    size_t moved = 0;
    EXPECT_TRUE(RandomAccessPointsAtFragments(ReadBytes(out), &moved));
    // Equal counts rule out an output that passes because its entries were dropped.
    EXPECT_EQ(moved, entries);
    EXPECT_EQ(Frames(out), Frames(in));
}

// ---------------------------------------------------------------------------------------------
// Hostile manifests

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitizers' own memory would swamp the figure
#else
// With no sanitizer in the build, the memory tests hold tarnmake to their limits.
constexpr bool kSanitized = false;
#endif

// tarnmake's peak resident set in KiB, as GNU time reports it, and its run.
long PeakKiB(const std::vector<std::string>& args, ToolRun* run) {
    // time writes its figure after the program's own stderr and passes on the program's exit
    // status, so callers can check run->status as for any other run. It wraps the whole command,
    // so under an emulator the figure includes the emulator.
    std::vector<std::string> words{"-f", "%M"};
    for (const std::string& word : ToolCommand("tarnmake")) words.push_back(word);
    words.insert(words.end(), args.begin(), args.end());
    *run = RunProgram("/usr/bin/time", words);
    // Starting at size - 2 steps over the final newline. For "warn\n5120\n", 10 characters long,
    // the search starts at 8 and finds the newline at 4, so atol reads 5120. When there is no
    // earlier newline the number starts the text.
    const size_t line = run->err.find_last_of('\n', run->err.size() - 2);
    return std::atol(run->err.c_str() + (line == std::string::npos ? 0 : line + 1));
}

// Each manifest must end in an ordinary error with status 1 that names the field at fault; a crash
// would give a different status and no such message.
TEST(TarnmakeManifestFaults, HostileManifestsFailWithTheFieldNotACrash) {
    ScratchDir dir;
    const std::string media = DenseMovie(dir, "in.mp4", 4096);
    // A parser that calls itself for each level without a limit could run out of stack on 200000
    // of them.
    const std::string deep(200000, '[');
    const std::string deepEnd(200000, ']');
    struct Case {
        std::string manifest;
        bool overMedia;
        std::string message;
    };
    const Case cases[] = {
        {R"({"tracks": [{}], "duration": 1e400})", false,
         "manifest.duration: the number 1e400 is too large to read"},
        {R"({"title": {"eng": [1, -2e999]}})", true,
         "manifest.title.eng[1]: the number -2e999 is too large to read"},
        {R"({"tracks": [{"track_id": 1, "handler": )" + deep + deepEnd + "}]}", true,
         "manifest.tracks[0].handler[0][0]"},
        {R"({"tracks": [{"track_id": 1, "handler": )" + deep + deepEnd + "}]}", true,
         "is nested deeper than 64 levels"},
        {R"({"tracks": [{"handler": "\u0000oun"}]})", false,
         "manifest.tracks[0].handler: must be four characters, none of them NUL"},
        {R"({"brand": "is\u0000m", "tracks": [{}]})", false,
         "manifest.brand: must be four characters, none of them NUL"},
    };
    for (const Case& c : cases) {
        const std::string manifest = dir.Write("m.json", c.manifest);
        std::vector<std::string> args{manifest, "-o", dir.File("out.mp4")};
        if (c.overMedia) args.insert(args.end(), {"--media", media});
        const ToolRun run = RunTool("tarnmake", args);
        // The error text is cut to 300 characters here, as one that quoted a nested manifest could
        // run to 400000.
        EXPECT_EQ(run.status, 1) << c.message << "\n" << run.err.substr(0, 300);
        EXPECT_THAT(run.err, HasSubstr(c.message));
        // As no case may leave an output, they can all use the same name.
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.mp4")));
    }
}

// The text spends 3 bytes on each value, so a parser that built a node for each would need many
// times the size of its input. The run has to give up before that.
TEST(TarnmakeManifestFaults, AManifestOfEmptyArraysCostsASmallMultipleOfItsSize) {
    ScratchDir dir;
    std::string many = "[";
    // The first array takes 2 bytes and the other 9999999 take 3 each; with the outer brackets
    // that makes 30000001 bytes.
    for (int i = 0; i < 10000000; ++i) many += i == 0 ? "[]" : ",[]";
    many += "]";
    const std::string manifest = dir.Write("m.json", many);
    ToolRun run;
    const long peak = PeakKiB({manifest, "-o", dir.File("out.tarn")}, &run);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("the manifest holds more values than its size calls for"));
    if (!kSanitized) {
        // 30 MB of text: at most ten times that (7.8 measured), where the whole tree took 25.
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak * 1024, 10 * static_cast<long>(many.size())) << peak << " KiB";
    }
}

// ---------------------------------------------------------------------------------------------
// Header edits on a hostile moov

// A whole atom: its size, type and payload.
std::vector<uint8_t> Atom(const char* type, const std::vector<uint8_t>& payload) {
    // The size counts the 8-byte header, so an empty payload still makes a whole atom of 8 bytes.
    // The result can serve as the payload of another call, which is how the tests nest atoms.
    std::vector<uint8_t> atom(8);
    tarnmake::WriteBE(&atom, 0, 4, payload.size() + 8);
    std::memcpy(&atom[4], type, 4);
    atom.insert(atom.end(), payload.begin(), payload.end());
    return atom;
}

// Builds a moov by hand, since a muxer would not write such a short mdhd, and calls
// ApplyHeaderEdits directly rather than running the tool.
TEST(TarnmakeHeaderEdits, AMediaHeaderTooShortForItsLanguageIsRefusedByName) {
    std::vector<uint8_t> tkhd(84);  // version 0, track ID 1
    // In version 0 the track ID comes after 4 bytes of version and flags and two 4-byte times, at
    // offset 12.
    tarnmake::WriteBE(&tkhd, 12, 4, 1);
    struct Case {
        const char* name;
        std::vector<uint8_t> mdhd;
    };
    // In version 0 the language lies 20 bytes in, after the version and flags, two times, the
    // timescale and the duration, so neither 0 nor 16 bytes reach it.
    const Case cases[] = {{"an empty mdhd", {}},
                          {"an mdhd of its times only", std::vector<uint8_t>(16)}};
    for (const Case& c : cases) {
        // A trak holds tkhd and mdia side by side while Atom takes a single payload, so the two
        // are joined first.
        const std::vector<uint8_t> trak = Atom("trak", [&] {
            std::vector<uint8_t> children = Atom("tkhd", tkhd);
            const std::vector<uint8_t> mdia = Atom("mdia", Atom("mdhd", c.mdhd));
            children.insert(children.end(), mdia.begin(), mdia.end());
            return children;
        }());
        tarnmake::BoxTree moov;
        std::string error;
        // Parsing has to accept the short mdhd, so that the refusal comes from the edit.
        ASSERT_TRUE(moov.Parse(Atom("moov", trak), &error)) << error;
        tarnmake::HeaderEdits edits;
        // The key is the track ID put into the tkhd above; with another ID the edit would not
        // concern this track.
        edits.languages[1] = "fra";
        EXPECT_FALSE(tarnmake::ApplyHeaderEdits(edits, &moov, &error)) << c.name;
        EXPECT_EQ(error, "an 'mdhd' atom is shorter than its language field") << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Memory against the moov

// A small movie whose moov gains `extra` bytes of children: 8-byte "free" atoms, or one "free"
// atom whose payload is a hole (`sparse`). The moov's size.
uint64_t WriteHostileMoov(const std::string& path, uint64_t extra, bool sparse) {
    SparseMovie plan;
    plan.mediaBytes = 1 << 20;
    plan.chunks = 16;
    EXPECT_TRUE(WriteSparseMovie(path, plan));
    const uint64_t moovAt = 40 + plan.mediaBytes;  // after ftyp and the mdat, as written
    // Takes all that follows the media as the moov, so the moov must be the last atom. That also
    // lets it grow at the end of the file without moving any media.
    const uint64_t moovSize = std::filesystem::file_size(path) - moovAt;
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    std::vector<uint8_t> header(4);
    tarnmake::WriteBE(&header, 0, 4, moovSize + extra);
    // Rewrites the 4-byte size field alone, so the new size must stay below 4 GiB; the largest
    // here is a little over 1000 MiB.
    EXPECT_EQ(pwrite(fd, header.data(), 4, static_cast<off_t>(moovAt)), 4);
    // For the hole a single header is enough. Otherwise the buffer holds all the added bytes, so
    // `extra` must be a multiple of 8: 64 MiB makes 8388608 atoms.
    std::vector<uint8_t> atoms(sparse ? 8 : static_cast<size_t>(extra));
    for (size_t at = 0; at < atoms.size(); at += 8) {
        // The sparse atom claims all of `extra`, while each tiny one is a bare header with no
        // payload.
        tarnmake::WriteBE(&atoms, at, 4, sparse ? extra : 8);
        std::memcpy(&atoms[at + 4], "free", 4);
    }
    EXPECT_EQ(pwrite(fd, atoms.data(), atoms.size(), static_cast<off_t>(moovAt + moovSize)),
              static_cast<ssize_t>(atoms.size()));
    // Extends the file over the hole's payload without writing it. For the tiny atoms the file
    // already has this length.
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(moovAt + moovSize + extra)), 0);
    close(fd);
    return moovSize + extra;
}

// The two moovs strain memory in different ways: one through the number of its atoms, the other
// through a single huge payload. Both runs must succeed, keep the title and stay within a limit
// that scales with the moov.
TEST(TarnmakeMemory, AMoovOfTinyAtomsOrAHoleCostsASmallMultipleOfItsBytes) {
    ScratchDir dir;
    const std::string manifest = dir.Write("m.json", std::string(R"({"title": "T"})"));
    struct Case {
        const char* name;
        uint64_t extra;
        bool sparse;
        double perByte;  // the peak it may reach, per byte of the moov
    };
    // Before: 28 bytes a byte for the tiny atoms (1.84 GB), 4.1 for the hole (4.1 GB).
    const Case cases[] = {{"64 MiB of 8-byte atoms", uint64_t{64} << 20, false, 5.0},
                          {"a hole of 1000 MiB", uint64_t{1000} << 20, true, 1.25}};
    for (const Case& c : cases) {
        const std::string in = dir.File("in.mp4");
        const uint64_t moov = WriteHostileMoov(in, c.extra, c.sparse);
        const std::string out = dir.File("out.mp4");
        ToolRun run;
        const long peak = PeakKiB({manifest, "--media", in, "-o", out, "--force"}, &run);
        if (sizeof(void*) < 8 && c.sparse) {
            // A 32-bit process cannot hold the edit of a 1000 MiB moov: it says so, unread.
            EXPECT_EQ(run.status, 1) << c.name;
            EXPECT_THAT(run.err, HasSubstr("more than half of the"));
            EXPECT_FALSE(std::filesystem::exists(out));
            // `continue` passes over the clean-up at the end of the loop, so the input is removed
            // here.
            std::filesystem::remove(in);
            continue;
        }
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(RunTool("tarnprobe", {"--key", "7", "--language", "en", out}).out, "T\n");
        struct stat info {};
        ASSERT_EQ(stat(out.c_str(), &info), 0);
        if (c.sparse) {
            // st_blocks counts the 512-byte units that are really allocated, whatever the file's
            // length. Zeros written out in full would take some 1000 MiB, far over the 64 MiB
            // allowed.
            EXPECT_LT(static_cast<uint64_t>(info.st_blocks) * 512, uint64_t{64} << 20)
                << "the hole is written as a hole";
        }
        if (!kSanitized) {
            // The peak is in KiB, the moov in bytes. The limits come to a little over 320 MiB for
            // the tiny atoms (64 at 5.0) and 1250 MiB for the hole (1000 at 1.25).
            EXPECT_LT(static_cast<double>(peak) * 1024, c.perByte * static_cast<double>(moov))
                << c.name << ": " << peak << " KiB for a moov of " << moov << " bytes";
        }
        std::filesystem::remove(in);
        std::filesystem::remove(out);
    }
}

// The address space is limited from outside, through the shell, so that tarnmake has to find out
// the limit for itself and refuse with a message and not run out of memory.
TEST(TarnmakeMemory, AMoovTheProcessCannotHoldIsRefusedBeforeItIsRead) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
    if (!std::string(TARN_TOOL_EMULATOR).empty()) {
        GTEST_SKIP() << "an emulator reserves the guest's address space beyond the limit";
    }
    ScratchDir dir;
    const std::string manifest = dir.Write("m.json", std::string(R"({"title": "T"})"));
    const std::string in = dir.File("in.mp4");
    // The added bytes are a hole, so the input takes little room on disk while its moov still
    // states the full size.
    const uint64_t moov = WriteHostileMoov(in, uint64_t{100} << 20, true);
    // 512 MiB of address space: a moov of 100 MiB could take 600.
    std::string command = "ulimit -v 524288; exec";
    // exec puts tarnmake in the shell's place, under the limit just set, and its exit status is
    // what RunProgram gives back. ulimit -v counts in KiB, so 524288 is 512 MiB. The quotes keep a
    // path with a space in one word; a path must not hold a single quote itself.
    for (const std::string& word : ToolCommand("tarnmake")) command += " '" + word + "'";
    command += " '" + manifest + "' --media '" + in + "' -o '" + dir.File("out.mp4") + "'";
    const ToolRun run = RunProgram("sh", {"-c", command});
    EXPECT_EQ(run.status, 1) << run.err;
    // The product is taken before the shift, so the estimate is six times the moov, cut to whole
    // MiB: about 600 for this one, where half of 512 is 256.
    EXPECT_THAT(run.err,
                HasSubstr("its moov atom is " + std::to_string(moov) +
                          " bytes: editing it may take up to " + std::to_string(moov * 6 >> 20) +
                          " MiB, more than half of the 512 MiB this process may use"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.mp4")));
}

}  // namespace
}  // namespace TARN::test
