#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo {

// Streaming MD5 (RFC 1321), written as 32 lowercase hexadecimal digits.
class Md5 {
  public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // Finishes the digest; the object starts over afterwards.
    std::string hexDigest();

    static std::string of(std::string_view bytes);
    // Whether the text is a digest: 32 hexadecimal digits, either case.
    static bool isDigest(std::string_view text);
    // None when the file cannot be opened or read.
    static std::optional<std::string> ofFile(const std::string& path);

  private:
    struct State;
    State* state_;
};

}  // namespace kelvo
