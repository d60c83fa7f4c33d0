#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::server {

class ServerContext;

// 48 x 48 PNG thumbnails of stored PNG and JPEG images: the picture is turned upright by its
// EXIF orientation, cut to its centred square and scaled down. Made once per content and kept
// under DATA/thumbs.
class Thumbnailer {
  public:
    static constexpr int kSide = 48;
    // Pictures above these sizes are refused before they are decoded. A PNG is decoded whole
    // (4 bytes a pixel); a JPEG is decoded at an eighth of its size at most, and its decoder
    // may hold no more than kMaxDecoderBytes.
    static constexpr long long kMaxPngPixels = 16LL * 1024 * 1024;
    static constexpr long long kMaxJpegPixels = 128LL * 1024 * 1024;
    static constexpr long kMaxDecoderBytes = 96L * 1024 * 1024;
    static constexpr const char* kTooLarge = "the picture is too large for a thumbnail";

    struct Image {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> rgba;
    };

    explicit Thumbnailer(ServerContext& ctx) : ctx_(ctx) {}

    static bool isImageName(const std::string& name);
    std::optional<std::string> thumbnail(const std::string& md5, std::string* error);

    static std::optional<Image> decode(const std::string& bytes, std::string* error);
    // The EXIF orientation (1 to 8) of a JPEG; 1 when it has none.
    static int jpegOrientation(const std::string& bytes);
    static Image orient(const Image& image, int orientation);
    static Image squareThumbnail(const Image& image, int side);
    static std::optional<std::string> encodePng(const Image& image);

  private:
    ServerContext& ctx_;
    std::mutex decoding_;
};

}  // namespace kelvo::server
