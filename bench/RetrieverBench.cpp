// In-process costs of the retriever: open and parse with the standard keys, each structured
// query, the icon decode, the filtered against the plain retriever, and how the parse grows
// with metadata records and tracks but not with sample tables or media data.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "atoms/FormatConstants.h"
#include "base/platform/Properties.h"
#include "base/platform/VideoFrame.h"
#include "bench/AllocationCounter.h"
#include "bench/BenchFiles.h"
#include "retriever/MetadataKeys.h"
#include "retriever/TarnMetadataRetrieverInterface.h"

namespace {

using TARN::bench::BenchFileSpec;
using Retriever = TARN::TarnMetadataRetrieverInterface;

// The files live in one temporary folder for the run, each written on first use.
class BenchFolder {
  public:
    // mkdtemp fills in the X's in place, so the pattern has to be a writable array. The result
    // points into that array and is copied to mDir before the array goes away.
    BenchFolder() {
        char pattern[] = "/tmp/tarn-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        mDir = made;
    }
    // The files go first, because rmdir removes only an empty folder.
    ~BenchFolder() {
        for (const auto& entry : mFiles) unlink(entry.second.c_str());
        rmdir(mDir.c_str());
    }
    // The name alone is the key: a second call with the same name returns the first file whatever
    // its layout, so a name must contain whatever varies. BM_ParseRecords and BM_ListEveryRecord
    // share their "records-N" files because both build the same layout for N. The returned
    // reference stays valid as files are added, since map entries do not move.
    const std::string& File(const std::string& name, const BenchFileSpec& layout) {
        auto found = mFiles.find(name);
        if (found != mFiles.end()) return found->second;
        const std::string path = mDir + "/" + name + ".tarn";
        if (!TARN::bench::WriteBenchFile(layout, path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
        return mFiles.emplace(name, path).first->second;
    }

  private:
    std::string mDir;
    std::map<std::string, std::string> mFiles;
};

// Built on first use and destroyed at normal exit, which is when the files are removed.
BenchFolder& Folder() {
    static BenchFolder folder;
    return folder;
}

// The first benchmark to ask pays for writing the file, but before its timed loop starts, so the
// writing is not measured.
const std::string& LargeFile() { return Folder().File("large", TARN::bench::LargeMovie()); }
const std::string& SmallFile() { return Folder().File("small", TARN::bench::TypicalClip()); }

std::unique_ptr<Retriever> Create(bool filtered) {
    // The property is process-wide and keeps the last value set, so it is set again before each
    // create() and no benchmark depends on which one ran before it.
    property_set("debug.libtarnengine.filteraudio", filtered ? "1" : "0");
    return std::unique_ptr<Retriever>(Retriever::create());
}

// The heap blocks one iteration asked for, as counters of the benchmark.
class AllocationsPerIteration {
  public:
    // The count covers the whole process, so an object of this class belongs after the set-up and
    // right before the timed loop.
    explicit AllocationsPerIteration(benchmark::State& state)
        : mState(state), mStart(TARN::bench::AllocationsSoFar()) {}
    ~AllocationsPerIteration() {
        // Read before the counters are filled in, so that the blocks their map entries need are
        // not counted.
        const TARN::bench::AllocationCount blocks = TARN::bench::AllocationsSince(mStart);
        // At least 1, so that a run that stopped before completing an iteration does not divide by
        // zero.
        const double iterations = std::max<double>(1, static_cast<double>(mState.iterations()));
        // Reported from the destructor, once the loop has ended and the iteration count is final.
        // This also covers the early returns after an error.
        mState.counters["news"] = static_cast<double>(blocks.news) / iterations;
        mState.counters["mallocs"] = static_cast<double>(blocks.mallocs) / iterations;
    }

  private:
    benchmark::State& mState;
    TARN::bench::AllocationCount mStart;
};

// create, setDataSource and every standard key, as a host asks for them.
void OpenAndReadKeys(benchmark::State& state, const std::string& path, bool filtered) {
    AllocationsPerIteration blocks(state);
    for (auto _ : state) {
        // A new retriever in each iteration keeps parsed state from carrying over. Its creation
        // and destruction, and the property_set in Create, are part of the time.
        std::unique_ptr<Retriever> retriever = Create(filtered);
        if (retriever->setDataSource(path.c_str()) != 1) {
            state.SkipWithError("setDataSource failed");
            return;
        }
        for (const TARN::NamedMetadataKey& key : TARN::kAnsweredKeys) {
            benchmark::DoNotOptimize(retriever->extractMetadata(key.key));
        }
    }
}

void BM_OpenAndKeys_Large(benchmark::State& state) { OpenAndReadKeys(state, LargeFile(), true); }
void BM_OpenAndKeys_Small(benchmark::State& state) { OpenAndReadKeys(state, SmallFile(), true); }
void BM_OpenAndKeys_Large_Plain(benchmark::State& state) {
    OpenAndReadKeys(state, LargeFile(), false);
}
void BM_OpenAndKeys_Small_Plain(benchmark::State& state) {
    OpenAndReadKeys(state, SmallFile(), false);
}
BENCHMARK(BM_OpenAndKeys_Large);
BENCHMARK(BM_OpenAndKeys_Large_Plain);
BENCHMARK(BM_OpenAndKeys_Small);
BENCHMARK(BM_OpenAndKeys_Small_Plain);

// One query against a retriever that has parsed the large file once.
void Query(benchmark::State& state, const std::function<void(Retriever*)>& query) {
    // Creating and opening happen once, outside the timed loop. No AllocationsPerIteration is used
    // here, so the queries report time alone.
    std::unique_ptr<Retriever> retriever = Create(true);
    if (retriever->setDataSource(LargeFile().c_str()) != 1) {
        state.SkipWithError("setDataSource failed");
        return;
    }
    // The call through std::function adds a little to each query, which matters when the cheapest
    // ones are compared.
    for (auto _ : state) query(retriever.get());
}

void RegisterQueries() {
    using TARN::ByteStream;
    using TARN::KelList;
    using TARN::LanguageISO6392T;
    using TARN::StringUTF16BE;
    // Being a map, this registers the queries in alphabetical order, not in the order written.
    // Where a query fills an output object, its lambda makes a new one per call, so that filling
    // and freeing it are timed and results do not pile up.
    const std::map<std::string, std::function<void(Retriever*)>> queries = {
        {"TrackCount",
         [](Retriever* r) { benchmark::DoNotOptimize(r->getTarnMetadataTrackCount()); }},
        {"MetadataLanguage",
         [](Retriever* r) {
             // Type 1 is the title, which the large movie carries once in each of its ten
             // languages.
             KelList<LanguageISO6392T> list;
             benchmark::DoNotOptimize(r->extractTarnMetadataLanguage(1, 0, &list));
         }},
        {"MetadataTexts",
         [](Retriever* r) {
             KelList<StringUTF16BE> list;
             benchmark::DoNotOptimize(r->extractTarnMetadata(1, 0, &list));
         }},
        {"MetadataItem",
         [](Retriever* r) {
             StringUTF16BE text;
             benchmark::DoNotOptimize(r->extractTarnMetadata(150, 0, 9, &text));
         }},
        {"MetadataAtBinary",
         [](Retriever* r) {
             ByteStream bytes;
             benchmark::DoNotOptimize(r->extractTarnMetadataAtBinary(2, 0, 3, &bytes));
         }},
        {"IconArtworks",
         [](Retriever* r) {
             KelList<ByteStream> list;
             benchmark::DoNotOptimize(r->extractTarnIconImage(0, &list));
         }},
        {"Wallpaper",
         [](Retriever* r) {
             // The bench files get artwork records for icons alone, so this measures a query with
             // no wallpaper to find.
             KelList<ByteStream> list;
             benchmark::DoNotOptimize(r->extractTarnWallpaper(0, &list));
         }},
        {"ChapterIndex",
         [](Retriever* r) { benchmark::DoNotOptimize(r->extractTarnChapterIndex()); }},
        {"TrackProperty",
         [](Retriever* r) { benchmark::DoNotOptimize(r->extractTarnTrackProperty(2)); }},
        {"SampleEntries",
         [](Retriever* r) { benchmark::DoNotOptimize(r->extractSampleEntries(2)); }},
        {"Profile", [](Retriever* r) { benchmark::DoNotOptimize(r->extractTarnProfile()); }},
        {"ArtworkSelectionFlag",
         [](Retriever* r) {
             uint32_t flag = 0;
             benchmark::DoNotOptimize(
                 r->extractTarnArtworkSelectionFlag(TARN::MetadataType::kIconImage, 0, &flag));
         }},
        {"UserDefinedTypes",
         [](Retriever* r) {
             KelList<uint32_t> types;
             benchmark::DoNotOptimize(r->extractTarnUserDefinedMetadataType(0, &types));
         }},
        {"UserDefinedTypeLanguages",
         [](Retriever* r) {
             KelList<LanguageISO6392T> list;
             benchmark::DoNotOptimize(r->extractTarnUserDefinedMetadataTypeLanguage(0, &list));
         }},
        {"UserDefinedTypeDescriptions",
         [](Retriever* r) {
             KelList<StringUTF16BE> list;
             benchmark::DoNotOptimize(r->extractTarnUserDefinedMetadataTypeDescription(0, &list));
         }},
        {"EncodingTypes",
         [](Retriever* r) {
             KelList<unsigned short> list;
             benchmark::DoNotOptimize(r->extractTarnMetadataEncodingType(1, 0, &list));
         }},
        {"EncodingTypeItem",
         [](Retriever* r) {
             unsigned short encoding = 0;
             benchmark::DoNotOptimize(r->extractTarnMetadataEncodingType(1, 0, 5, &encoding));
         }},
        {"DefaultTrackID",
         [](Retriever* r) {
             int audio = 0, graphics = 0;
             benchmark::DoNotOptimize(r->extractTarnDefaultTrackID(&audio, &graphics));
         }},
        {"DurationAndTimescale",
         [](Retriever* r) {
             int64_t duration = 0;
             uint32_t timescale = 0;
             benchmark::DoNotOptimize(
                 r->extractTarnMovieDurationAndTimescale(&duration, &timescale));
         }},
        {"CreationTime",
         [](Retriever* r) {
             uint32_t created = 0;
             benchmark::DoNotOptimize(r->extractTarnMovieCreationTime(&created));
         }},
        {"Key_Title",
         [](Retriever* r) { benchmark::DoNotOptimize(r->extractMetadata(TARN::kKeyTitle)); }},
        {"Key_Duration",
         [](Retriever* r) { benchmark::DoNotOptimize(r->extractMetadata(TARN::kKeyDuration)); }},
        {"Key_NumTracks",
         [](Retriever* r) { benchmark::DoNotOptimize(r->extractMetadata(TARN::kKeyNumTracks)); }},
        {"GetTarnIconImage",
         [](Retriever* r) {
             // The returned frame belongs to the caller, and its release falls within the measured
             // time.
             std::unique_ptr<android::VideoFrame> frame(r->getTarnIconImage());
             benchmark::DoNotOptimize(frame.get());
         }},
    };
    for (const auto& query : queries) {
        // Captured by value: `queries` is local to this function and is gone by the time main runs
        // the benchmarks.
        const std::function<void(Retriever*)> run = query.second;
        benchmark::RegisterBenchmark(("BM_Query/" + query.first).c_str(),
                                     [run](benchmark::State& state) { Query(state, run); });
    }
}

// The parse alone, on a file written from `layout`.
void Parse(benchmark::State& state, const std::string& name, const BenchFileSpec& layout) {
    // Fetched before the counter starts, so that writing the file on first use adds no blocks to
    // the result.
    const std::string& path = Folder().File(name, layout);
    AllocationsPerIteration blocks(state);
    for (auto _ : state) {
        std::unique_ptr<Retriever> retriever = Create(true);
        if (retriever->setDataSource(path.c_str()) != 1) {
            state.SkipWithError("setDataSource failed");
            return;
        }
        // Reading one key makes the figure include any work a retriever puts off until it is
        // asked.
        benchmark::DoNotOptimize(retriever->extractMetadata(TARN::kKeyDuration));
    }
}

// Movie-level text records: the cost should grow with their number.
void BM_ParseRecords(benchmark::State& state) {
    BenchFileSpec layout = TARN::bench::LargeMovie();
    // One minute and no icons keep the sample tables and pictures small beside the records being
    // varied.
    layout.seconds = 60;
    layout.icons = 0;
    layout.records = static_cast<uint32_t>(state.range(0));
    Parse(state, "records-" + std::to_string(layout.records), layout);
    // The N for the linear fit is the number of records, not the size of the file.
    state.SetComplexityN(state.range(0));
}
// Runs 16, 64, 256, 1024, 4096 and 16384 records and fits the times to a line.
BENCHMARK(BM_ParseRecords)->RangeMultiplier(4)->Range(16, 16384)->Complexity(benchmark::oN);

// Audio tracks after the video track.
void BM_ParseTracks(benchmark::State& state) {
    BenchFileSpec layout = TARN::bench::LargeMovie();
    layout.seconds = 60;
    layout.icons = 0;
    // The 500 text records of the large movie stay in, as a fixed cost that weighs most at low
    // track counts. The four track languages repeat however many tracks there are.
    layout.audioTracks = static_cast<uint32_t>(state.range(0));
    Parse(state, "tracks-" + std::to_string(layout.audioTracks), layout);
    state.SetComplexityN(state.range(0));
}
// Doubles from 1 to 64 audio tracks.
BENCHMARK(BM_ParseTracks)->RangeMultiplier(2)->Range(1, 64)->Complexity(benchmark::oN);

// Seconds of media: the sample tables grow with them (7200 s: several MB), the parse should not.
void BM_ParseSampleTableSeconds(benchmark::State& state) {
    BenchFileSpec layout = TARN::bench::LargeMovie();
    layout.seconds = static_cast<uint32_t>(state.range(0));
    layout.icons = 0;
    // With 0 the mdat atom is only as large as the samples need, so it grows with the seconds as
    // the tables do.
    layout.mediaDataBytes = 0;
    Parse(state, "seconds-" + std::to_string(layout.seconds), layout);
}
// The video track alone has 1500, 22,500 and 180,000 samples in these runs. No complexity fit is
// asked for, as the times should stay level.
BENCHMARK(BM_ParseSampleTableSeconds)->Arg(60)->Arg(900)->Arg(7200);

// Bytes of (sparse) media data after the headers.
void BM_ParseMediaDataMiB(benchmark::State& state) {
    BenchFileSpec layout = TARN::bench::LargeMovie();
    layout.seconds = 60;
    layout.icons = 0;
    // 4096 MiB is 2^32 bytes, one more than the 32-bit atom size can hold. Without the cap
    // WriteBenchFile would return false and File would end the program.
    layout.mediaDataBytes = std::min<uint64_t>(uint64_t(state.range(0)) << 20, 0xFFFFFFFFull);
    Parse(state, "mdat-" + std::to_string(state.range(0)), layout);
}
BENCHMARK(BM_ParseMediaDataMiB)->Arg(16)->Arg(256)->Arg(4096);

// Every record of every type the file holds, through the public queries: the languages of
// each type for its count, then each record's text by rank.
void BM_ListEveryRecord(benchmark::State& state) {
    BenchFileSpec layout = TARN::bench::LargeMovie();
    layout.seconds = 60;
    layout.icons = 0;
    layout.records = static_cast<uint32_t>(state.range(0));
    const std::string& path = Folder().File("records-" + std::to_string(layout.records), layout);
    // One retriever serves all iterations and is opened before the loop, so only the listing is
    // timed.
    std::unique_ptr<Retriever> retriever = Create(true);
    if (retriever->setDataSource(path.c_str()) != 1) {
        state.SkipWithError("setDataSource failed");
        return;
    }
    // Derived from the same layout as the file, so the types asked for are the ones written.
    const std::vector<uint32_t> types = TARN::bench::RecordTypes(layout);
    size_t listed = 0;
    for (auto _ : state) {
        // Reset in each iteration, so that after the loop it holds the result of one full pass.
        listed = 0;
        for (uint32_t type : types) {
            TARN::KelList<TARN::LanguageISO6392T> languages;
            // A type without an answer is passed over here, and the missing records then show up
            // in the check after the loop.
            if (!retriever->extractTarnMetadataLanguage(static_cast<int>(type), 0, &languages)) {
                continue;
            }
            // Each record has one language, so the language count is also the number of ranks to
            // ask for. 500 records in ten languages make 50 types with ranks 0 to 9.
            for (unsigned k = 0; k < languages.Count(); ++k) {
                TARN::StringUTF16BE text;
                if (retriever->extractTarnMetadata(static_cast<int>(type), 0, static_cast<int>(k),
                                                   &text) == 1) {
                    ++listed;
                }
            }
        }
    }
    // Queries that fail early would look fast, so a pass that listed too few or too many records
    // is reported as an error instead of a time.
    if (listed != layout.records) state.SkipWithError("not every record was listed");
    state.counters["records"] = static_cast<double>(listed);
}
// 65535 records in ten languages make 6554 types, the last of them with 5 records.
BENCHMARK(BM_ListEveryRecord)->Arg(500)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    property_set("persist.sys.language", "en");  // the device language the retriever reads
    // Must come before RunSpecifiedBenchmarks, which runs what is registered by then. The
    // BENCHMARK lines above have registered theirs before main starts.
    RegisterQueries();
    benchmark::Initialize(&argc, argv);
    // A misspelt option ends the program here, before any bench file has been written.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The temporary folder is removed after this return, when the static object in Folder is
    // destroyed.
    return 0;
}
