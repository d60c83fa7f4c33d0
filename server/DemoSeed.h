#pragma once

#include <string>

#include "server/Thumbnailer.h"

namespace kelvo::server {

class ServerContext;

// The demo account demo / demo123 and its tree: folders with Chinese and Latin names, an empty
// folder, the two service folders, documents of each kind, pictures (one JPEG stored sideways
// with an EXIF orientation), audio, video, a file over 10 MiB, folders three levels deep and
// the "Syncbox" folder. The documents are real files of their kinds (a PDF of several pages,
// Office Open XML packages), the pictures come in several sizes up to one far larger than the
// viewer's page, and the movie and song are real media compiled into the server; nothing is
// read from disk.
class DemoSeed {
  public:
    static constexpr const char* kUser = "demo";
    static constexpr const char* kPassword = "demo123";

    // Creates the account and its tree when the account does not exist yet.
    static bool seed(ServerContext& ctx, std::string* error);

    static Thumbnailer::Image picture(int width, int height, int hue);
    static std::string jpeg(const Thumbnailer::Image& image, int exifOrientation);
    // An uncompressed 24-bit Windows bitmap.
    static std::string bmp(const Thumbnailer::Image& image);
    static std::string noise(std::size_t size, unsigned seed);
};

}  // namespace kelvo::server
