// The MD5 of a large file, as the upload computes it before sending.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchFolder.h"

#include "app/IZENTCommon.h"

namespace {

constexpr int64_t kFileBytes = int64_t{256} << 20;

using kelvo::bench::BenchFolder;

// 256 MiB of xorshift bytes, written once
const std::string& bigFile() {
    // The folder lives as long as the program; with KELVO_BENCH_DIR set the file stays there and
    // later runs reuse it.
    static BenchFolder folder;
    static const std::string path = [] {
        std::string made = folder.path() + "/md5-256MiB.bin";
        // An existing file of exactly 256 MiB is reused as it is; one of any other size is written
        // again.
        if (std::filesystem::exists(made) &&
            std::filesystem::file_size(made) == static_cast<uintmax_t>(kFileBytes)) {
            return made;
        }
        std::ofstream out(made, std::ios::binary | std::ios::trunc);
        // 2^17 words of 8 bytes make 1 MiB per block, so 256 writes fill the file exactly.
        std::vector<uint64_t> block(1 << 17);
        // A fixed nonzero seed gives the same bytes on every run; a zero state would stay zero
        // under these shifts.
        uint64_t x = 0x9e3779b97f4a7c15ULL;
        for (int64_t written = 0; written < kFileBytes;
             written += static_cast<int64_t>(block.size() * sizeof(uint64_t))) {
            for (uint64_t& word : block) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                word = x;
            }
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size() * sizeof(uint64_t)));
        }
        return made;
    }();
    return path;
}

void BM_FileMD5(benchmark::State& state) {
    const std::string& path = bigFile();
    auto warm = kelvo::IZENTCommon::fileMD5(path);  // the file is read from the page cache
    // An empty result from the untimed first pass means the file could not be read, and the
    // benchmark ends as an error.
    if (!warm) {
        state.SkipWithError("the file could not be read");
        return;
    }
    for (auto _ : state) {
        auto digest = kelvo::IZENTCommon::fileMD5(path);
        benchmark::DoNotOptimize(digest);
    }
    // The throughput counts the full 256 MiB for each iteration.
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    // The label shows the digest from the first pass.
    state.SetLabel(*warm);
}
BENCHMARK(BM_FileMD5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
