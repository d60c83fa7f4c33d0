#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::server {

// A zip archive whose members are stored uncompressed (method 0): enough for the demo's Office
// Open XML packages and archives, which are small and only need to be readable.
class StoredZip {
  public:
    void add(const std::string& name, std::string_view bytes);
    // The whole archive: the members, the central directory and its end record.
    std::string finish() const;

    static std::uint32_t crc32(std::string_view bytes);

  private:
    std::string members_;
    std::string directory_;
    std::uint16_t count_ = 0;
};

}  // namespace kelvo::server
