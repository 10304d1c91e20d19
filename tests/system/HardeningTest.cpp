// Resources under load: descriptors across many data sources, many retrievers on many threads,
// and memory on hostile files that claim far more than they hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "authoring/PngChunks.h"
#include "authoring/PngWriter.h"
#include "authoring/StandardAtomWriter.h"
#include "base/TarnFile.h"
#include "base/platform/SkBitmap.h"
#include "base/platform/VideoFrame.h"
#include "fuzz/EsdsHarness.h"
#include "fuzz/IconDecoderHarness.h"
#include "fuzz/RetrieverHarness.h"
#include "retriever/TarnHostHooks.h"
#include "retriever/TarnMetadataRetriever.h"
#include "retriever/TarnMetadataRetrieverInterface.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/TestSupport.h"

namespace TARN {
namespace {

void Quiet(int, const char*, const char*) {}

class QuietLog {
  public:
    QuietLog() { TARN::setLogSink(Quiet); }
    ~QuietLog() { TARN::setLogSink(nullptr); }
};

ByteVector IconPng(uint8_t shade) {
    ByteVector png;
    EncodePng(SolidImage(160, 120, shade, 40, 200), {PngLayout::kRgb8}, &png);
    return png;
}

// A file with texts, tracks and an icon, which differ with `variant`.
TarnWriter RichFile(uint32_t variant) {
    TarnFileSpec plan;
    plan.movie.tracks.clear();
    for (uint32_t i = 1; i <= variant + 1; ++i) plan.movie.tracks.push_back(AudioTrack(i, "eng"));
    plan.movie.tracks.push_back(VideoTrack(variant + 2, "fra"));
    plan.movie.duration = 1000 * (variant + 1);
    plan.movie.creationTime = 86400 * variant;
    const std::vector<ByteVector> samples{IconPng(static_cast<uint8_t>(40 * variant))};
    UserMetadata usmt;
    usmt.records = std::vector<MetadataRecord>{
        TextRecord(1, "eng", "title " + std::to_string(variant)),
        TextRecord(1, "fra", "titre " + std::to_string(variant)),
        TextRecord(2, "eng", "artist"),
        ArtworkRecord(0x0A04, "eng", {{7, 1}}),
    };
    usmt.sampleIndex = SampleIndex{0, 0, 7, SampleEntries(samples)};
    plan.movie.usmt = usmt;
    plan.mtsd = samples;
    return TarnFileBytes(plan);
}

// Descriptors

TEST(Descriptors, NoneLeakAcrossManyDataSources) {
    QuietLog quiet;
    test::TempFile good(RichFile(1));
    TarnWriter noMovie;
    noMovie.Begin("ftyp").Fourcc("isom").End();
    test::TempFile refused(noMovie);
    const int goodFd = good.fd();
    const int refusedFd = refused.fd();

    struct Source {
        const char* what;
        std::function<int(TarnMetadataRetrieverInterface*)> set;
        bool succeeds;
    };
    const std::vector<Source> sources = {
        {"parsed path", [&](auto* r) { return r->setDataSource(good.c_str()); }, true},
        {"refused path", [&](auto* r) { return r->setDataSource(refused.c_str()); }, false},
        {"missing path", [](auto* r) { return r->setDataSource("/nonexistent/tarn"); }, false},
        {"parsed window", [&](auto* r) { return r->setDataSource(goodFd, 0, -1); }, true},
        {"refused window", [&](auto* r) { return r->setDataSource(refusedFd, 0, -1); }, false},
        {"invalid descriptor", [](auto* r) { return r->setDataSource(-1, 0, -1); }, false},
        {"window past the end", [&](auto* r) { return r->setDataSource(goodFd, 1 << 20, 64); },
         false},
    };

    for (const char* filter : {"1", "0"}) {
        SCOPED_TRACE(std::string("filteraudio=") + filter);
        test::ScopedProperty property("debug.libtarnengine.filteraudio", filter);
        const int before = test::OpenDescriptorCount();
        {
            std::unique_ptr<TarnMetadataRetrieverInterface> r(
                TarnMetadataRetrieverInterface::create());
            ASSERT_NE(r, nullptr);
            for (int i = 0; i < 10000; ++i) {
                const Source& source = sources[static_cast<size_t>(i) % sources.size()];
                ASSERT_EQ(source.set(r.get()), source.succeeds ? 1 : 0) << source.what;
                // A parsed file holds exactly one descriptor; a failed one holds none.
                ASSERT_EQ(test::OpenDescriptorCount(), before + (source.succeeds ? 1 : 0))
                    << source.what << " at call " << i;
            }
        }
        EXPECT_EQ(test::OpenDescriptorCount(), before);
    }
}

// Paths that are not regular files: a host that hands one over by mistake gets a refusal at
// once, never a call that waits for a writer or reads a device without end.
TEST(Descriptors, PathsThatAreNotRegularFilesAreRefusedAtOnce) {
    QuietLog quiet;
    char directory[] = "/tmp/tarn-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string fifo = std::string(directory) + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* what;
        std::string path;
        bool holdWriter;  // a writer that keeps the FIFO open and never writes
    };
    const std::vector<Case> cases = {
        {"FIFO without a writer", fifo, false}, {"FIFO with a silent writer", fifo, true},
        {"/dev/zero", "/dev/zero", false},      {"/dev/null", "/dev/null", false},
        {"a directory", directory, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // O_RDWR opens a FIFO without waiting for the other end.
        const int writer = c.holdWriter ? open(c.path.c_str(), O_RDWR | O_CLOEXEC) : -1;
        ASSERT_EQ(c.holdWriter, writer >= 0);
        const int before = test::OpenDescriptorCount();
        std::unique_ptr<TarnMetadataRetrieverInterface> r(TarnMetadataRetrieverInterface::create());
        std::future<int> set =
            std::async(std::launch::async, [&] { return r->setDataSource(c.path.c_str()); });
        if (set.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Release a reader stuck in open() or read() so that the test can end.
            const int unblock = open(c.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (unblock >= 0) {
                (void)!write(unblock, "", 1);
                close(unblock);
            }
            if (writer >= 0) close(writer);
            set.wait();
            FAIL() << "setDataSource blocked";
        }
        EXPECT_EQ(set.get(), 0);
        EXPECT_EQ(test::OpenDescriptorCount(), before);
        if (writer >= 0) close(writer);
    }
    unlink(fifo.c_str());
    rmdir(directory);
}

// Windows whose offsets and lengths lie near the limits of a 64-bit offset: every position
// sum the reader makes is checked, so each call fails or succeeds cleanly. Under
// UndefinedBehaviorSanitizer (the asan preset) an overflow anywhere stops the suite.
TEST(Descriptors, WindowsNearTheOffsetLimitsFailCleanly) {
    QuietLog quiet;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const ByteVector bytes = RichFile(0).Data();
    // A memfd accepts offsets up to the largest one, so the reader really stands out there.
    const int memfd = memfd_create("tarn-limits", MFD_CLOEXEC);
    ASSERT_GE(memfd, 0);
    ASSERT_EQ(write(memfd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    test::TempFile file(bytes);

    const struct {
        int64_t offset, length;
    } windows[] = {
        {kMax - 10000, 5000},
        {kMax - 10000, 20000},
        {kMax - 10000, -1},
        {kMax - 10000, kMax},
        {0, kMax},
        {10000, kMax},
        {kMin + 10000, 5000},
        {kMin, kMax},
        {-10000, kMax},
        {kMax, 0},
    };
    const int64_t moves[] = {0, 1, 10000, kMax, kMax - 10000, -1, -10000, kMin, kMin + 10000};
    for (const int fd : {memfd, file.fd()}) {
        for (const auto& window : windows) {
            SCOPED_TRACE(std::to_string(window.offset) + " + " + std::to_string(window.length) +
                         (fd == memfd ? " (memfd)" : " (file)"));
            TarnFile reader(fd, window.offset, window.length);
            ASSERT_TRUE(reader.IsOpened());
            for (const int64_t move : moves) {
                const int64_t before = reader.Tell();
                if (!reader.SeekFromTop(move)) {
                    EXPECT_EQ(reader.Tell(), before) << move;
                }
                if (reader.SeekFromEnd(move) && window.length >= 0) {
                    EXPECT_EQ(reader.Tell(), window.length + move) << move;
                }
                // Tell is negative when the position cannot be told against the window.
                const int64_t from = reader.Tell();
                if (reader.Seek(move) && from >= 0 && reader.Tell() >= 0) {
                    EXPECT_EQ(reader.Tell(), from + move) << move;
                }
                EXPECT_GE(reader.GetFileSize(), 0);
                uint32_t value = 0;
                char name[5];
                reader.ReadValue(&value, 4);
                reader.GetAtomSizeAndName(&value, name);
                reader.Read(&value, 4);
            }
            // Far out, the file holds nothing: no parse can succeed there.
            if (window.offset > 1 << 20 || window.offset < 0) {
                for (const char* filter : {"1", "0"}) {
                    test::ScopedProperty property("debug.libtarnengine.filteraudio", filter);
                    std::unique_ptr<TarnMetadataRetrieverInterface> r(
                        TarnMetadataRetrieverInterface::create());
                    EXPECT_EQ(r->setDataSource(fd, window.offset, window.length), 0);
                }
                int horizontal = 0;
                int vertical = 0;
                EXPECT_EQ(TarnMetadataRetriever::extractPixelAspectRatio(
                              fd, window.offset, window.length, &horizontal, &vertical, 1),
                          0);
            }
        }
    }
    close(memfd);
}

// Threads

// The icon a retriever decodes, as its size and a hash of its pixels.
std::string IconAnswer(TarnMetadataRetrieverInterface* r) {
    std::unique_ptr<android::VideoFrame> icon(r->getTarnIconImage());
    if (icon == nullptr) return "no icon";
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t i = 0; i < icon->mSize; ++i) hash = (hash ^ icon->mData[i]) * 1099511628211ull;
    return "icon " + std::to_string(icon->mWidth) + "x" + std::to_string(icon->mHeight) + " " +
           std::to_string(hash);
}

// What a retriever answers for a file, as one comparable text.
std::string Answers(TarnMetadataRetrieverInterface* r) {
    std::string answers;
    for (int key = 0; key <= 25; ++key) {
        const char* text = r->extractMetadata(key);
        answers += std::to_string(key) + "=" + (text != nullptr ? text : "(null)") + ";";
    }
    answers += "tracks=" + std::to_string(r->getTarnMetadataTrackCount()) + ";";
    for (int type : {1, 2, 0x0A04}) {
        KelList<StringUTF16BE> texts;
        r->extractTarnMetadata(type, 0, &texts);
        for (unsigned i = 0; i < texts.Count(); ++i) {
            const StringUTF16BE* text = texts.Get(i);
            for (uint32_t u = 0; u < text->Len(); ++u)
                answers += std::to_string(text->Ref()[u]) + ",";
            answers += ";";
        }
    }
    int64_t duration = 0;
    uint32_t timescale = 0;
    r->extractTarnMovieDurationAndTimescale(&duration, &timescale);
    uint32_t created = 0;
    r->extractTarnMovieCreationTime(&created);
    answers += std::to_string(duration) + "/" + std::to_string(timescale) + "@" +
               std::to_string(created) + ";";
    return answers + IconAnswer(r);
}

std::string AnswersForPath(const std::string& path) {
    std::unique_ptr<TarnMetadataRetrieverInterface> r(TarnMetadataRetrieverInterface::create());
    if (!r->setDataSource(path.c_str())) return "refused";
    return Answers(r.get());
}

// Each thread opens its own descriptor: a window shares its file offset with the descriptor
// it was given, so one descriptor is not for retrievers on several threads.
std::string AnswersForOwnDescriptor(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot open";
    std::unique_ptr<TarnMetadataRetrieverInterface> r(TarnMetadataRetrieverInterface::create());
    const int parsed = r->setDataSource(fd, 0, -1);
    close(fd);  // the retriever reads through its own duplicate
    return parsed ? Answers(r.get()) : "refused";
}

TEST(Threads, SixteenRetrieversAnswerAsOne) {
    QuietLog quiet;
    test::ScopedProperty language("persist.sys.language", "en");
    std::vector<std::unique_ptr<test::TempFile>> files;
    for (uint32_t i = 0; i < 4; ++i) files.push_back(std::make_unique<test::TempFile>(RichFile(i)));
    std::vector<std::string> expected;
    for (const auto& file : files) expected.push_back(AnswersForPath(file->path()));
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_NE(expected[i].find("icon 160x120"), std::string::npos) << expected[i];
        for (size_t j = 0; j < i; ++j) ASSERT_NE(expected[i], expected[j]);
    }

    constexpr int kThreads = 16;
    constexpr int kRounds = 10;
    std::vector<std::vector<std::string>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Four threads on each file; half by path, half by their own descriptor.
            const std::string& path = files[static_cast<size_t>(t) % files.size()]->path();
            for (int round = 0; round < kRounds; ++round) {
                seen[static_cast<size_t>(t)].push_back(t % 2 == 0 ? AnswersForPath(path)
                                                                  : AnswersForOwnDescriptor(path));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (const std::string& answers : seen[static_cast<size_t>(t)]) {
            EXPECT_EQ(answers, expected[static_cast<size_t>(t) % files.size()]) << "thread " << t;
        }
    }
}

// Memory

// Writes `value` big-endian at `offset`.
void Put32(ByteVector* bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        (*bytes)[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
}
void Put16(ByteVector* bytes, size_t offset, uint16_t value) {
    (*bytes)[offset] = static_cast<uint8_t>(value >> 8);
    (*bytes)[offset + 1] = static_cast<uint8_t>(value);
}

// Offset of the first occurrence of the four characters `type` (the atom type field).
size_t Find(const ByteVector& bytes, const char* type) {
    for (size_t i = 4; i + 4 <= bytes.size(); ++i) {
        if (std::memcmp(&bytes[i], type, 4) == 0) return i;
    }
    ADD_FAILURE() << "no " << type << " in the fixture";
    return 4;
}

TarnFileSpec FileWithMetadata(const UserMetadata& usmt) {
    TarnFileSpec plan;
    plan.movie.usmt = usmt;
    return plan;
}

TarnFileSpec FileWithIcon(const ByteVector& png) {
    TarnFileSpec plan;
    UserMetadata usmt;
    usmt.records = std::vector<MetadataRecord>{ArtworkRecord(0x0A04, "eng", {{7, 1}})};
    usmt.sampleIndex = SampleIndex{0, 0, 7, SampleEntries({png})};
    plan.movie.usmt = usmt;
    plan.mtsd = std::vector<ByteVector>{png};
    return plan;
}

ByteVector PngClaiming(uint32_t width, uint32_t height, PngLayout layout) {
    ByteVector png;
    EncodePng(SolidImage(160, 120, 9, 9, 9), {layout}, &png);
    SetPngSize(&png, width, height);
    return png;
}

// A 160 x 120 icon followed, after its IEND chunk, by padding up to `size` bytes: a large
// sample that still decodes quickly.
ByteVector LargeIconSample(size_t size) {
    ByteVector png = IconPng(77);
    png.resize(size, 0x5A);
    return png;
}

constexpr size_t kLargeSample = 1 << 20;
// As many references as one MTDT record holds: its 16-bit size covers a 10-byte header, a
// 12-byte value header and 12 bytes per reference.
constexpr size_t kMostReferencesPerRecord = (0xFFFF - 10 - 12) / 12;

// `records` artwork records of `type`, each with `references` references to the one large
// sample.
TarnFileSpec SharedSampleFile(uint32_t type, size_t records, size_t references) {
    const std::vector<ArtworkRef> refs(references, ArtworkRef{7, 1});
    std::vector<MetadataRecord> list;
    for (size_t i = 0; i < records; ++i) list.push_back(ArtworkRecord(type, "eng", refs));
    const std::vector<ByteVector> samples{LargeIconSample(kLargeSample)};
    UserMetadata usmt;
    usmt.records = list;
    usmt.sampleIndex = SampleIndex{0, 0, 7, SampleEntries(samples)};
    TarnFileSpec plan;
    plan.movie.usmt = usmt;
    plan.mtsd = samples;
    return plan;
}

struct HostileFile {
    const char* claim;
    std::function<ByteVector()> build;
};

std::vector<HostileFile> HostileFiles() {
    return {
        {"hdlr name size",
         [] {
             TarnFileSpec plan;
             plan.movie.tracks[0].handlerName = "Sound";
             ByteVector bytes = TarnFileBytes(plan).Data();
             Put32(&bytes, Find(bytes, "hdlr") - 4, 0xFFFFFFF0);
             return bytes;
         }},
        {"MTDT record value size",
         [] {
             MetadataRecord record = TextRecord(1, "eng", "ab");
             record.sizeField = 0xFFFF;
             UserMetadata usmt;
             usmt.records = std::vector<MetadataRecord>{record};
             return TarnFileBytes(FileWithMetadata(usmt)).Data();
         }},
        {"MTDT record count",
         [] {
             UserMetadata usmt;
             usmt.records = std::vector<MetadataRecord>{TextRecord(1, "eng", "ab")};
             ByteVector bytes = TarnFileBytes(FileWithMetadata(usmt)).Data();
             Put16(&bytes, Find(bytes, "MTDT") + 4, 0xFFFF);
             return bytes;
         }},
        {"MTDF definition count",
         [] {
             UserMetadata usmt;
             usmt.definitions =
                 std::vector<MetadataDefinition>{Definition(0x10000, "eng", Utf16Bytes("mine"))};
             ByteVector bytes = TarnFileBytes(FileWithMetadata(usmt)).Data();
             Put16(&bytes, Find(bytes, "MTDF") + 4, 0xFFFF);
             return bytes;
         }},
        {"stsd entry count",
         [] {
             ByteVector bytes = TarnFileBytes().Data();
             Put32(&bytes, Find(bytes, "stsd") + 8, 0xFFFFFFFF);
             return bytes;
         }},
        {"tfra entry count",
         [] {
             TfraSpec tfra = Tfra(1, {0, 1000}, 1, 0x3F);
             tfra.entryCount = 0xFFFFFFFF;
             TarnFileSpec plan;
             plan.mfra = std::vector<TfraSpec>{tfra};
             return TarnFileBytes(plan).Data();
         }},
        {"MDST sample count",
         [] {
             ByteVector bytes = TarnFileBytes(FileWithIcon(IconPng(1))).Data();
             Put32(&bytes, Find(bytes, "MDST") + 8, 0xFFFFFFFF);
             return bytes;
         }},
        {"MDST sample size",
         [] {
             ByteVector bytes = TarnFileBytes(FileWithIcon(IconPng(1))).Data();
             // The first entry: value, offset, then its size.
             Put32(&bytes, Find(bytes, "MDST") + 12 + 8, 0xFFFFFFF0);
             return bytes;
         }},
        {"PNG IHDR 4096 x 4096",
         [] {
             return TarnFileBytes(FileWithIcon(PngClaiming(4096, 4096, PngLayout::kRgba8))).Data();
         }},
        {"PNG IHDR 2^31 - 1 square",
         [] {
             return TarnFileBytes(
                        FileWithIcon(PngClaiming(0x7FFFFFFF, 0x7FFFFFFF, PngLayout::kRgb8)))
                 .Data();
         }},
        // Artworks that name one large sample again and again: every reference would be a
        // copy of its own.
        {"icon references to one large sample",
         [] {
             return TarnFileBytes(SharedSampleFile(0x0A04, 1, kMostReferencesPerRecord)).Data();
         }},
        {"wallpaper references to one large sample",
         [] {
             return TarnFileBytes(SharedSampleFile(0x0A05, 1, kMostReferencesPerRecord)).Data();
         }},
        {"icon records each naming one large sample",
         [] { return TarnFileBytes(SharedSampleFile(0x0A04, 4000, 1)).Data(); }},
        {"records each referencing one large sample many times",
         [] { return TarnFileBytes(SharedSampleFile(0x0A05, 64, 64)).Data(); }},
        {"esds descriptor size",
         [] {
             Mp4aSpec audio;
             audio.esds->sizeFieldBytes = 4;
             audio.esds->declaredEsSize = 0x0FFFFFFF;
             TarnFileSpec plan;
             plan.movie.tracks = {AudioTrack(1, "eng", audio)};
             return TarnFileBytes(plan).Data();
         }},
        {"esds atom size",
         [] {
             ByteVector bytes = TarnFileBytes().Data();
             Put32(&bytes, Find(bytes, "esds") - 4, 0xFFFFFFF0);
             return bytes;
         }},
    };
}

// The process's peak address space in bytes (VmPeak), or -1. It counts every block allocated,
// touched or not, from operator new and from malloc alike.
int64_t PeakAddressSpace() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long long kib = -1;
    while (std::fgets(line, sizeof(line), status) != nullptr) {
        if (std::sscanf(line, "VmPeak: %lld kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib < 0 ? -1 : static_cast<int64_t>(kib) * 1024;
}

// How much a child process that runs `work` grows its peak address space beyond one that does
// not; -1 when a child fails.
int64_t PeakMemoryGrowth(const std::function<void()>& work) {
    auto peakOf = [](const std::function<void()>* job) -> int64_t {
        int channel[2];
        if (pipe(channel) != 0) return -1;
        std::fflush(nullptr);  // nothing buffered is written twice
        const pid_t child = fork();
        if (child < 0) return -1;
        if (child == 0) {
            close(channel[0]);
            if (job != nullptr) (*job)();
            const int64_t peak = PeakAddressSpace();
            const bool sent = write(channel[1], &peak, sizeof(peak)) == sizeof(peak);
            _exit(sent ? 0 : 1);
        }
        close(channel[1]);
        int64_t peak = -1;
        if (read(channel[0], &peak, sizeof(peak)) != sizeof(peak)) peak = -1;
        close(channel[0]);
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return -1;
        }
        return peak;
    };
    const int64_t idle = peakOf(nullptr);
    const int64_t busy = peakOf(&work);
    if (idle < 0 || busy < 0) return -1;
    return busy > idle ? busy - idle : 0;
}

// The bound on what any file of `size` bytes may cost: a small multiple of its size, plus a
// constant for the parser's own working memory and the sanitizers' bookkeeping.
constexpr size_t kBytesPerFileByte = 16;
constexpr size_t kLargestAllocationAllowance = 1 << 20;
constexpr int64_t kPeakAllowance = 8 << 20;
// Beyond the one artwork it copies, the icon of a small picture needs its frame, a few rows and
// the decoder's own state.
constexpr int64_t kIconAllowance = 2 << 20;

TEST(Memory, HostileClaimsCostAtMostASmallMultipleOfTheFile) {
    QuietLog quiet;
    for (const HostileFile& hostile : HostileFiles()) {
        SCOPED_TRACE(hostile.claim);
        const ByteVector bytes = hostile.build();
        size_t largest = 0;
        {
            test::AllocationProbe probe;
            fuzz::ExerciseRetrieverOnBytes(bytes.data(), bytes.size());
            largest = probe.largest();
        }
        EXPECT_LE(largest, kBytesPerFileByte * bytes.size() + kLargestAllocationAllowance)
            << bytes.size() << "-byte file";
        const int64_t growth =
            PeakMemoryGrowth([&] { fuzz::ExerciseRetrieverOnBytes(bytes.data(), bytes.size()); });
        ASSERT_GE(growth, 0) << "the measuring child failed";
        EXPECT_LE(growth, static_cast<int64_t>(kBytesPerFileByte * bytes.size()) + kPeakAllowance)
            << bytes.size() << "-byte file";
    }
}

// The icon reads only the PNG headers of its record's artworks and copies the one it decodes:
// thousands of references to one large sample cost one copy of it, and the icon is the one a
// single reference gives.
TEST(Memory, TheIconCopiesOnlyTheArtworkItDecodes) {
    QuietLog quiet;
    test::ScopedProperty language("persist.sys.language", "en");
    const ByteVector amplified =
        TarnFileBytes(SharedSampleFile(0x0A04, 1, kMostReferencesPerRecord)).Data();
    test::TempFile amplifiedFile(amplified);
    test::TempFile singleFile(TarnFileBytes(SharedSampleFile(0x0A04, 1, 1)));
    auto iconOf = [](const test::TempFile& file) {
        std::unique_ptr<TarnMetadataRetrieverInterface> r(TarnMetadataRetrieverInterface::create());
        return r->setDataSource(file.c_str()) ? IconAnswer(r.get()) : std::string("refused");
    };
    const std::string expected = iconOf(singleFile);
    ASSERT_EQ(expected.rfind("icon 160x120 ", 0), 0u) << expected;
    EXPECT_EQ(iconOf(amplifiedFile), expected);

    // The artwork queries copy the sample only while the copies fit in the file, and fail at
    // the reference that would copy it once more, leaving that element empty.
    std::unique_ptr<TarnMetadataRetrieverInterface> r(TarnMetadataRetrieverInterface::create());
    ASSERT_EQ(r->setDataSource(amplifiedFile.c_str()), 1);
    KelList<ByteStream> artworks;
    EXPECT_EQ(r->extractTarnIconImage(0, &artworks), 0);
    ASSERT_GE(artworks.Count(), 2u);
    uint64_t copied = 0;
    for (unsigned i = 0; i + 1 < artworks.Count(); ++i) copied += artworks.Get(i)->Size();
    EXPECT_LE(copied, amplified.size());
    EXPECT_EQ(artworks.Get(artworks.Count() - 1)->Ref(), nullptr);

    const int64_t growth = PeakMemoryGrowth([&] { IconAnswer(r.get()); });
    ASSERT_GE(growth, 0) << "the measuring child failed";
    EXPECT_LE(growth, static_cast<int64_t>(amplified.size()) + kIconAllowance)
        << amplified.size() << "-byte file";
}

// The largest icon the decoder takes, with transparency: its rows are premultiplied and
// truncated as they come, straight into the frame, so the call costs the frame's 32 MiB and a
// few rows beyond the parsed tree.
TEST(Memory, TheLargestTranslucentIconCostsItsFrameAndAFewRows) {
    QuietLog quiet;
    test::ScopedProperty language("persist.sys.language", "en");
    constexpr int64_t kBeyondTheTree = 40 << 20;
    RgbaImage image = SolidImage(4096, 4096, 200, 100, 50, 128);
    for (uint32_t x = 0; x < image.width; ++x) image.At(x, 0)[3] = static_cast<uint8_t>(x);
    for (const PngLayout layout : {PngLayout::kRgba8, PngLayout::kPalette8}) {
        SCOPED_TRACE(layout == PngLayout::kRgba8 ? "rgba8" : "palette with tRNS");
        ByteVector png;
        ASSERT_TRUE(EncodePng(image, {layout}, &png));
        test::TempFile file(TarnFileBytes(FileWithIcon(png)));
        std::unique_ptr<TarnMetadataRetrieverInterface> r(TarnMetadataRetrieverInterface::create());
        ASSERT_EQ(r->setDataSource(file.c_str()), 1);
        // The pixels: premultiplied by alpha, then truncated to 5-6-5.
        std::unique_ptr<android::VideoFrame> icon(r->getTarnIconImage());
        ASSERT_NE(icon, nullptr);
        ASSERT_EQ(icon->mWidth, 4096u);
        ASSERT_EQ(icon->mSize, 4096u * 4096u * 2u);
        auto pixel = [&](uint32_t x, uint32_t y) {
            uint16_t value;
            std::memcpy(&value, icon->mData + (size_t{y} * 4096 + x) * 2, sizeof(value));
            return value;
        };
        EXPECT_EQ(pixel(4095, 4095), SkPack888To565(100, 50, 25));
        EXPECT_EQ(pixel(255, 0), SkPack888To565(200, 100, 50));
        EXPECT_EQ(pixel(0, 0), 0);
        icon.reset();
        const int64_t growth = PeakMemoryGrowth([&] { delete r->getTarnIconImage(); });
        ASSERT_GE(growth, 0) << "the measuring child failed";
        EXPECT_LT(growth, kBeyondTheTree);
        std::printf("[ measured ] %s: peak grows by %.1f MiB beyond the tree\n",
                    layout == PngLayout::kRgba8 ? "rgba8" : "palette with tRNS",
                    static_cast<double>(growth) / (1 << 20));
    }
}

// The parsers on their own, where nothing else bounds the claim.
TEST(Memory, HostileClaimsCostLittleInTheParsersAlone) {
    QuietLog quiet;
    EsdsSpec huge;
    huge.sizeFieldBytes = 4;
    huge.declaredEsSize = 0x0FFFFFFF;
    const std::vector<std::pair<const char*, ByteVector>> esds = {
        {"ES_Descriptor size", EsDescriptorBytes(huge)},
        {"DecoderSpecificInfo size",
         [&huge] {
             // A copy of `huge` with a true ES_Descriptor size: building a second EsdsSpec
             // from its defaults here trips GCC 12's maybe-uninitialized in Release builds.
             EsdsSpec plan = huge;
             plan.declaredEsSize.reset();
             ByteVector bytes = EsDescriptorBytes(plan);
             // The last descriptor before the SLConfigDescriptor is the DecoderSpecificInfo:
             // its four size bytes end two bytes before the payload of two bytes.
             const size_t infoSize = bytes.size() - 3 - 2 - 4;
             EXPECT_EQ(bytes[infoSize - 1], 0x05) << "not the DecoderSpecificInfo tag";
             bytes[infoSize] = 0xFF;
             bytes[infoSize + 1] = 0xFF;
             bytes[infoSize + 2] = 0xFF;
             bytes[infoSize + 3] = 0x7F;
             return bytes;
         }()},
    };
    for (const auto& [claim, bytes] : esds) {
        SCOPED_TRACE(claim);
        test::AllocationProbe probe;
        fuzz::ExerciseEsdsOnBytes(bytes.data(), bytes.size());
        EXPECT_LE(probe.largest(), kBytesPerFileByte * bytes.size() + kLargestAllocationAllowance);
    }
    for (const ByteVector& png :
         {PngClaiming(4096, 4096, PngLayout::kRgba8), PngClaiming(0x7FFFFFFF, 1, PngLayout::kRgb8),
          PngClaiming(1, 0x7FFFFFFF, PngLayout::kGrey8)}) {
        const int64_t growth =
            PeakMemoryGrowth([&] { fuzz::ExerciseIconDecoderOnBytes(png.data(), png.size()); });
        ASSERT_GE(growth, 0) << "the measuring child failed";
        EXPECT_LE(growth, static_cast<int64_t>(kBytesPerFileByte * png.size()) + kPeakAllowance)
            << png.size() << "-byte picture";
    }
}

}  // namespace
}  // namespace TARN
