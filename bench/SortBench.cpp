// Sorting a folder of 100,000 records by each of the eight sort codes, as the folder browser
// does before drawing. The names mix Latin letters, digits, Chinese characters and accented
// letters, so the first-letter keys repeat a great deal (many equal keys).
//
// With KELVO_BENCH_DIR set the records ("sort-records.json", each with its service position
// "n"), the first-letter table ("first-letters.txt") and the order each code gives
// ("sort-order-CODE.json", the "n" of each record in sorted order) are left there for
// sort_compare.py.
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchFolder.h"

#include "files/FirstLetterTable.h"
#include "files/SortOrder.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kCodes[] = {10, 11, 20, 21, 30, 31, 40, 41};

using kelvo::Json;

std::string utf8(char32_t c) {
    std::string text;
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

std::vector<Json> makeRecords() {
    std::mt19937 random(2012);
    const char* extensions[] = {"doc", "txt", "jpg", "png", "pdf", "mp3", "xls", "zip", "Mov"};
    std::vector<Json> records;
    records.reserve(kRecords);
    char text[64];
    for (int i = 0; i < kRecords; ++i) {
        std::string name;
        switch (random() % 5) {
            case 0:
                name = utf8(U'a' + random() % 26);
                break;
            case 1:
                name = utf8(U'A' + random() % 26);
                break;
            case 2:
                name = utf8(U'0' + random() % 10);
                break;
            case 3:
                name = utf8(0x4E00 + random() % (0x9FA5 - 0x4E00 + 1));
                break;
            default:
                name = utf8(U"éü照片报告"[random() % 6]);
                break;
        }
        std::snprintf(text, sizeof text, "-%05u", static_cast<unsigned>(random() % 100000));
        name += text;
        const bool folder = random() % 10 == 0;
        if (!folder && random() % 8 != 0) {
            name += std::string(".") + extensions[random() % 9];
        }
        std::snprintf(text, sizeof text, "2012-%02u-%02u %02u:%02u:%02u",
                      static_cast<unsigned>(1 + random() % 12),
                      static_cast<unsigned>(1 + random() % 28),
                      static_cast<unsigned>(random() % 24), static_cast<unsigned>(random() % 60),
                      static_cast<unsigned>(random() % 60));
        Json record = {{"name", name},
                       {"type", folder ? "Directory" : "File"},
                       {"size", folder ? 0 : static_cast<std::int64_t>(random() % 2000000000)},
                       {"modifyTime", std::string(text)},
                       {"parent", "/Netdisk/bench/"},
                       {"n", i}};
        records.push_back(std::move(record));
    }
    return records;
}

const std::vector<Json>& sharedRecords() {
    static const std::vector<Json> records = makeRecords();
    return records;
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Leaves the data and the expected orders for sort_compare.py.
void leaveData() {
    if (!std::getenv("KELVO_BENCH_DIR")) {
        return;
    }
    static const kelvo::bench::BenchFolder folder;
    writeText(folder.path() + "/sort-records.json", Json(sharedRecords()).dump());
    std::string letters;
    for (char16_t c = kelvo::FirstLetterTable::kFirst; c <= kelvo::FirstLetterTable::kLast; ++c) {
        letters += static_cast<char>(kelvo::pinyinFirstLetter(c));
    }
    writeText(folder.path() + "/first-letters.txt", letters);
    for (int code : kCodes) {
        Json order = Json::array();
        for (const Json& record : kelvo::SortOrder::reSort(sharedRecords(), code)) {
            order.push_back(record["n"]);
        }
        writeText(folder.path() + "/sort-order-" + std::to_string(code) + ".json", order.dump());
    }
}

// One run per sort code, in milliseconds of wall time.
void everyCode(benchmark::internal::Benchmark* bench) {
    for (int code : kCodes) {
        bench->Arg(code);
    }
    bench->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);
}

void BM_ReSort(benchmark::State& state) {
    const auto& records = sharedRecords();
    const int code = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto sorted = kelvo::SortOrder::reSort(records, code);
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetLabel("code " + std::to_string(code));
}
BENCHMARK(BM_ReSort)->Apply(everyCode);

// The order alone (the keys and the stable sort), which is what sorting a list of
// references costs.
void BM_Order(benchmark::State& state) {
    const auto& records = sharedRecords();
    const int code = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto order = kelvo::SortOrder::order(records, code);
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetLabel("code " + std::to_string(code));
}
BENCHMARK(BM_Order)->Apply(everyCode);

// The order from keys read once before (SortKeys of the whole folder), as a folder sorted
// again by another code is.
void BM_OrderByKeys(benchmark::State& state) {
    static const kelvo::SortKeys keys(sharedRecords());
    const int code = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto order = kelvo::SortOrder::order(keys, code);
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetLabel("code " + std::to_string(code));
}
BENCHMARK(BM_OrderByKeys)->Apply(everyCode);

// Reading every key of every record once.
void BM_SortKeys(benchmark::State& state) {
    const auto& records = sharedRecords();
    for (auto _ : state) {
        kelvo::SortKeys keys(records);
        benchmark::DoNotOptimize(keys.time.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SortKeys)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

// The deep copy of the records that reSort hands back, alone: the part of its time that is
// no sorting.
void BM_CopyRecords(benchmark::State& state) {
    const auto& records = sharedRecords();
    for (auto _ : state) {
        std::vector<Json> copy = records;
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_CopyRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

[[maybe_unused]] const bool kDataLeft = (leaveData(), true);

}  // namespace
