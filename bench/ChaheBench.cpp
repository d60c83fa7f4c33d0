// Saving and loading the listing cache "chahe.data". The warm-up keeps the first run, which
// mostly pays for fresh memory pages, out of the figures.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchFolder.h"

#include "files/ListingCacheFile.h"

namespace {

// 1,000 folders of 100 records each make the 100,000 records that both benchmarks report as items
// per iteration.
constexpr int kFolders = 1000;
constexpr int kRecordsPerFolder = 100;

using kelvo::bench::BenchFolder;

// One folder for the whole run, made on first use; a temporary one is removed when this static is
// destroyed at exit.
const BenchFolder& benchFolder() {
    static BenchFolder folder;
    return folder;
}

// Folder f is keyed "/Netdisk/文件夹-NNNN" with four digits; record i = f * 100 + r gets its md5 as
// 32 hex digits of i, a name starting "照片" for every third r and "report" otherwise, and a size of
// i * 7919 modulo 6,000,000,000, so record 1 is 7,919 bytes.
kelvo::ListingCacheFile::Chahe makeCache() {
    kelvo::ListingCacheFile::Chahe cache;
    char text[160];
    for (int f = 0; f < kFolders; ++f) {
        std::snprintf(text, sizeof text, "/Netdisk/文件夹-%04d", f);
        std::string folder = text;
        kelvo::Json list = kelvo::Json::array();
        for (int r = 0; r < kRecordsPerFolder; ++r) {
            int i = f * kRecordsPerFolder + r;
            kelvo::Json record = kelvo::Json::object();
            record["createTime"] = "2012-03-04 05:06:07";
            record["dirCount"] = 0;
            record["fileCount"] = 0;
            std::snprintf(text, sizeof text, "%032x", i);
            record["md5"] = text;
            record["modifyTime"] = "2012-08-09 10:11:12";
            std::snprintf(text, sizeof text, "%s-%06d.jpg", r % 3 == 0 ? "照片" : "report", i);
            record["name"] = text;
            record["parent"] = folder + "/";
            record["size"] = static_cast<int64_t>(i) * 7919 % 6000000000LL;
            record["type"] = "File";
            std::snprintf(text, sizeof text, "http://127.0.0.1:8580/file/%06d?token=%08x&e=1", i,
                          i * 2654435761u);
            record["url"] = text;
            list.push_back(std::move(record));
        }
        cache.emplace(folder, std::move(list));
    }
    return cache;
}

// Built once on first use and then reused, so making the 100,000 records stays out of every timed
// loop.
const kelvo::ListingCacheFile::Chahe& sharedCache() {
    static const kelvo::ListingCacheFile::Chahe cache = makeCache();
    return cache;
}

// Each iteration writes the whole cache to the same path over the previous file; a failed save
// stops the loop and reports the benchmark as an error.
void BM_ChaheSave(benchmark::State& state) {
    const auto& cache = sharedCache();
    std::string path = benchFolder().path() + "/chahe.data";
    for (auto _ : state) {
        if (!kelvo::ListingCacheFile::save(path, cache)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kRecordsPerFolder);
}
BENCHMARK(BM_ChaheSave)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0);

// Saves once before the timed loop so the file exists, then loads it on each iteration; a load
// with other than 1,000 folders counts as a failure.
void BM_ChaheLoad(benchmark::State& state) {
    std::string path = benchFolder().path() + "/chahe.data";
    if (!kelvo::ListingCacheFile::save(path, sharedCache())) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        auto cache = kelvo::ListingCacheFile::load(path);
        if (cache.size() != kFolders) {
            state.SkipWithError("load lost folders");
            break;
        }
        benchmark::DoNotOptimize(cache);
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kRecordsPerFolder);
    // The bytes per iteration are the size of the saved file, read once after the loop.
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ChaheLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0);

}  // namespace
