// The files tarnprobe probes: the walk of -r gives a tree's files in the order of their paths
// sorted as strings, one at a time; a directory it cannot read is a problem in its place; and
// the files it found are read by index while it goes on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tools/tarnprobe/FileWalk.h"

namespace tarnprobe {
namespace {

using TARN::test::ScratchDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::vector<std::string> kTarn = ParseExtensions(kDefaultExtensions);

struct Walked {
    std::vector<std::string> files;
    std::vector<WalkProblem> problems;
};

Walked WalkAll(FileWalk walk) {
    Walked walked;
    for (std::string file; walk.Next(&file, &walked.problems);) walked.files.push_back(file);
    return walked;
}

// Names whose order as paths differs from their order as names: '-' < '.' < '/' < '0', so
// "a-b.tarn" and "a.b.tarn" come before the files of "a/", and "a0.tarn" after them; the
// same past the first 16 bytes of a name.
void WriteTrickyTree(const ScratchDir& tree) {
    for (const char* name :
         {"a-b.tarn", "a.b.tarn", "a/x.tarn", "a/sub/y.tarn", "a0.tarn", "B.TARN", "c.qvf",
          "d.Tarn", "notes.txt", ".tarn", "x.tarn.txt", "noext", "long-common-prefix-b.tarn",
          "long-common-prefix/z.tarn", "long-common-prefix.tarn", "long-common-prefix-a.tarn"}) {
        tree.Write(name, std::string("x"));
    }
    std::filesystem::create_directories(tree.File("empty.tarn"));
    std::filesystem::create_symlink(tree.File("a-b.tarn"), tree.File("link.tarn"));
    std::filesystem::create_directory_symlink(tree.File("a"), tree.File("dirlink.tarn"));
    std::filesystem::create_symlink(tree.File("missing"), tree.File("dangling.tarn"));
    ASSERT_EQ(mkfifo(tree.File("pipe.tarn").c_str(), 0600), 0);
}

TEST(TarnprobeFileWalk, TheFilesOfATreeComeInTheOrderOfTheirPathsAsStrings) {
    ScratchDir tree;
    WriteTrickyTree(tree);
    const std::vector<std::string> names = {"B.TARN",
                                            "a-b.tarn",
                                            "a.b.tarn",
                                            "a/sub/y.tarn",
                                            "a/x.tarn",
                                            "a0.tarn",
                                            "c.qvf",
                                            "d.Tarn",
                                            "link.tarn",
                                            "long-common-prefix-a.tarn",
                                            "long-common-prefix-b.tarn",
                                            "long-common-prefix.tarn",
                                            "long-common-prefix/z.tarn"};
    ASSERT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const std::string& root : {tree.path(), tree.path() + "/"}) {
        SCOPED_TRACE(root);
        std::vector<std::string> expected;
        for (const std::string& name : names) expected.push_back(tree.path() + "/" + name);
        const Walked walked = WalkAll(FileWalk({root}, true, kTarn));
        EXPECT_EQ(walked.files, expected);
        EXPECT_THAT(walked.problems, IsEmpty());
    }
}

TEST(TarnprobeFileWalk, ExtensionsChooseTheFilesAndStarTakesEveryRegularFile) {
    ScratchDir tree;
    WriteTrickyTree(tree);
    const std::string root = tree.path() + "/";
    EXPECT_EQ(WalkAll(FileWalk({tree.path()}, true, ParseExtensions(".TXT"))).files,
              (std::vector<std::string>{root + "notes.txt", root + "x.tarn.txt"}));
    // Every regular file and every link to one; the fifo, the dangling link and the link to a
    // directory are none.
    EXPECT_EQ(WalkAll(FileWalk({tree.path()}, true, ParseExtensions("*"))).files,
              (std::vector<std::string>{
                  root + ".tarn", root + "B.TARN", root + "a-b.tarn", root + "a.b.tarn",
                  root + "a/sub/y.tarn", root + "a/x.tarn", root + "a0.tarn", root + "c.qvf",
                  root + "d.Tarn", root + "link.tarn", root + "long-common-prefix-a.tarn",
                  root + "long-common-prefix-b.tarn", root + "long-common-prefix.tarn",
                  root + "long-common-prefix/z.tarn", root + "noext", root + "notes.txt",
                  root + "x.tarn.txt"}));
}

TEST(TarnprobeFileWalk, InputsThatAreNotWalkedComeAsGivenInTheirPlace) {
    ScratchDir tree;
    tree.Write("dir/one.tarn", std::string("x"));
    tree.Write("dir/two.tarn", std::string("x"));
    const std::string file = tree.Write("single.txt", std::string("x"));
    const std::string missing = tree.File("missing.tarn");
    const std::string dir = tree.File("dir");
    EXPECT_EQ(WalkAll(FileWalk({file, dir, missing, dir}, true, kTarn)).files,
              (std::vector<std::string>{file, dir + "/one.tarn", dir + "/two.tarn", missing,
                                        dir + "/one.tarn", dir + "/two.tarn"}));
    EXPECT_EQ(WalkAll(FileWalk({file, dir, missing}, false, kTarn)).files,
              (std::vector<std::string>{file, dir, missing}));
}

// A directory removed after its parent was read cannot be opened, whoever runs the test.
TEST(TarnprobeFileWalk, ADirectoryThatCannotBeReadIsAProblemInItsPlace) {
    ScratchDir tree;
    tree.Write("a.tarn", std::string("x"));
    tree.Write("b/inside.tarn", std::string("x"));
    tree.Write("c.tarn", std::string("x"));

    FileWalk walk({tree.path()}, true, kTarn);
    std::string file;
    std::vector<WalkProblem> problems;
    ASSERT_TRUE(walk.Next(&file, &problems));
    EXPECT_EQ(file, tree.path() + "/a.tarn");
    std::filesystem::remove_all(tree.File("b"));
    ASSERT_TRUE(walk.Next(&file, &problems));
    EXPECT_EQ(file, tree.path() + "/c.tarn") << "the walk went on";
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].path, tree.path() + "/b");
    EXPECT_EQ(problems[0].reason, "No such file or directory");
    EXPECT_FALSE(walk.Next(&file, &problems));

    // Found files keep the problem between the files it came between, and give it once.
    tree.Write("b/inside.tarn", std::string("x"));
    FoundFiles found(FileWalk({tree.path()}, true, kTarn), false);
    ASSERT_NE(found.At(0), nullptr);
    std::filesystem::remove_all(tree.File("b"));
    ASSERT_NE(found.At(1), nullptr);
    EXPECT_EQ(*found.At(1), tree.path() + "/c.tarn");
    EXPECT_EQ(found.At(2), nullptr);
    EXPECT_THAT(found.TakeProblemsBefore(0), IsEmpty());
    const std::vector<WalkProblem> before = found.TakeProblemsBefore(1);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].path, tree.path() + "/b");
    EXPECT_THAT(found.TakeProblemsBefore(SIZE_MAX), IsEmpty());
}

TEST(TarnprobeFileWalk, FoundFilesAreTheWalksWhetherItRunsAheadOrOnDemand) {
    // Enough files to fill the first blocks the found files are kept in (1024, then 2048).
    ScratchDir tree;
    for (int d = 0; d < 4; ++d) {
        for (int f = 0; f < 900; ++f) {
            tree.Write("d" + std::to_string(d) + "/f" + std::to_string(f) + ".tarn", "x");
        }
    }
    const std::vector<std::string> walked = WalkAll(FileWalk({tree.path()}, true, kTarn)).files;
    ASSERT_EQ(walked.size(), 3600u);
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "ahead" : "on demand");
        FoundFiles found(FileWalk({tree.path()}, true, kTarn), ahead);
        const std::string* first = found.At(0);
        ASSERT_NE(first, nullptr);
        // Readers on several threads at once, as the workers of a batch are.
        std::vector<std::vector<std::string>> seen(4);
        std::vector<std::thread> readers;
        for (std::vector<std::string>& list : seen) {
            readers.emplace_back([&found, &list] {
                for (size_t i = 0; const std::string* file = found.At(i); ++i) {
                    list.push_back(*file);
                }
            });
        }
        for (std::thread& reader : readers) reader.join();
        for (const std::vector<std::string>& list : seen) EXPECT_EQ(list, walked);
        EXPECT_EQ(found.Found(), walked.size());
        EXPECT_EQ(found.At(walked.size()), nullptr);
        EXPECT_EQ(found.At(0), first) << "a file moved as more were found";
        EXPECT_EQ(*first, walked[0]);
    }
}

}  // namespace
}  // namespace tarnprobe
