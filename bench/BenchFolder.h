#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace kelvo::bench {

// The benchmarks' data folder: KELVO_BENCH_DIR when set (compare.py reads the files left
// there), else a temporary folder under /tmp removed at exit.
class BenchFolder {
  public:
    BenchFolder() {
        if (const char* dir = std::getenv("KELVO_BENCH_DIR"); dir && *dir) {
            path_ = dir;
            return;
        }
        std::string pattern = "/tmp/kelvo-bench-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data())) {
            std::abort();
        }
        path_ = name.data();
        owned_ = true;
    }
    ~BenchFolder() {
        if (owned_) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    bool owned_ = false;
};

}  // namespace kelvo::bench
