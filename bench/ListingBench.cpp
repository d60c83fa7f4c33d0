// Turning a large listing answer into file records. The warm-up keeps the first run, which
// mostly pays for fresh memory pages, out of the figures.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "app/AtomicFile.h"
#include "files/ListingParser.h"
#include "service/ServiceRequest.h"

namespace {

constexpr int kEntries = 100000;

// A listing answer as the service writes it: files and folders, ASCII and Chinese
// names, sizes up to several GiB.
std::string listingText(int entries = kEntries) {
    std::string text = "{\"childList\":[";
    char entry[512];
    for (int i = 0; i < entries; ++i) {
        bool folder = i % 10 == 0;
        long long size = folder ? 0 : (static_cast<long long>(i) * 7919) % 6000000000LL;
        std::snprintf(entry, sizeof entry,
                      "%s{\"name\":\"%s-%06d.%s\",\"type\":\"%s\",\"size\":%lld,"
                      "\"createTime\":\"2012-03-04 05:06:07\","
                      "\"modifyTime\":\"2012-08-09 10:11:12\","
                      "\"url\":\"http://127.0.0.1:8580/file/%06d?token=%08x%08x\","
                      "\"md5\":\"%032x\",\"fileCount\":%d,\"dirCount\":%d}",
                      i == 0 ? "" : ",", i % 3 == 0 ? "照片" : "report", i,
                      folder ? "d" : (i % 2 ? "jpg" : "doc"), folder ? "Directory" : "File", size,
                      i, i * 2654435761u, i ^ 0x5bd1e995, i, folder ? 12 : 0, folder ? 3 : 0);
        text += entry;
    }
    text += "]}";
    return text;
}

const std::string& sharedText() {
    static const std::string text = [] {
        std::string made = listingText();
        // compare.py reads the same answer from the bench folder
        if (const char* dir = std::getenv("KELVO_BENCH_DIR"); dir && *dir) {
            kelvo::AtomicFile::write(std::string(dir) + "/listing.json", made);
        }
        return made;
    }();
    return text;
}

void BM_ListingParse(benchmark::State& state) {
    const std::string& text = sharedText();
    for (auto _ : state) {
        auto records = kelvo::ListingParser::parse(text, "/Netdisk");
        if (!records || records->size() != kEntries) {
            state.SkipWithError("the listing did not parse whole");
            break;
        }
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ListingParse)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0);

// The same with the freeing of the records left out of the time: the records of a
// 100,000-entry answer are 1.4 million small blocks, and giving them back to the
// allocator costs about as much as making them.
void BM_ListingParseKept(benchmark::State& state) {
    const std::string& text = sharedText();
    for (auto _ : state) {
        auto records = kelvo::ListingParser::parse(text, "/Netdisk");
        if (!records || records->size() != kEntries) {
            state.SkipWithError("the listing did not parse whole");
            break;
        }
        state.PauseTiming();
        records.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ListingParseKept)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0);

// The way the client reads a listing answer off the wire: the service call's reading of
// the body into a Json answer, then the records taken out of it.
void BM_ListingAnswerToRecords(benchmark::State& state) {
    const std::string& text = sharedText();
    for (auto _ : state) {
        auto answer = kelvo::ServiceRequest::parseAnswer(text);
        auto records =
            answer ? kelvo::ListingParser::records(std::move(*answer), "/Netdisk") : std::nullopt;
        if (!records || records->size() != kEntries) {
            state.SkipWithError("the listing did not parse whole");
            break;
        }
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ListingAnswerToRecords)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(1.0);

// The resident memory of the process, in bytes (VmRSS).
double residentBytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) {
        return 0;
    }
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmRSS: %lf kB", &kib) == 1) {
            break;
        }
    }
    std::fclose(status);
    return kib * 1024;
}

// How the cost grows with the folder: the same answer with 1,000 to 1,000,000 entries. The
// time per entry and the memory the records hold (resident memory with the records alive,
// less before the parse) should stay flat if the cost is linear.
void BM_ListingGrowth(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const std::string text = listingText(entries);
    double held = 0;
    for (auto _ : state) {
        const double before = residentBytes();
        auto records = kelvo::ListingParser::parse(text, "/Netdisk");
        if (!records || records->size() != static_cast<std::size_t>(entries)) {
            state.SkipWithError("the listing did not parse whole");
            break;
        }
        state.PauseTiming();
        held = std::max(held, residentBytes() - before);
        records.reset();
        state.ResumeTiming();
    }
    state.counters["entries"] = entries;
    state.counters["ns_per_entry"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * entries,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["records_MiB"] = held / (1024 * 1024);
    state.counters["bytes_per_entry"] = held / entries;
    state.counters["text_MiB"] = static_cast<double>(text.size()) / (1024 * 1024);
}
BENCHMARK(BM_ListingGrowth)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// the general JSON reader alone: a whole Json tree, the way answers were read before
void BM_ListingJsonOnly(benchmark::State& state) {
    const std::string& text = sharedText();
    for (auto _ : state) {
        auto answer = kelvo::Json::parse(text);
        benchmark::DoNotOptimize(answer);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ListingJsonOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0);

}  // namespace
