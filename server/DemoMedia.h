#pragma once

#include <string_view>

namespace kelvo::server {

// The demo account's movie and song: resources/demo/clip.mp4 and tone.mp3 (made by
// scripts/gen_demo_media.sh), compiled into the server by server/EmbedDemoMedia.cmake so that
// it serves them wherever it runs from. A two-second H.264 movie and a two-second MP3 tone.
class DemoMedia {
  public:
    static std::string_view mp4();
    static std::string_view mp3();
};

}  // namespace kelvo::server
