#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/Value.h"

namespace kelvo {

// The icon picture names of listing rows: each names a "png" picture among the resources.
class IStyle {
  public:
    // The icon of a file by its name; the first matching rule wins (see IStyle.cpp).
    static std::string icon(std::string_view name);
    // The icon of a listing row: the two service folders by name, then "文档" for a
    // folder, else icon() of the name. A record that is not a map, or whose name is not a
    // text, gets the default file icon.
    static std::string iconOfRecord(const Json& record);

    static std::string forlder() { return "文档"; }
    static std::string file() { return "默认图标"; }
    static std::string myFile() { return "我的文件"; }
    static std::string myReceive() { return "我收到的文件"; }

    // The 48 x 48 thumbnail of an image file: the kept "N.thumbnail" when it is not empty
    // (an empty one is deleted), else fetched from the service and kept. Blocking: for
    // background threads only. None when the record has no safe name or the fetch fails.
    static std::optional<std::string> getResize(const Json& record);
    // Keeps a fetched picture at the path; the thumbnail pool passes one that keeps nothing
    // once the user has signed out.
    using Keep = std::function<void(const std::string& path, const std::string& picture)>;
    // As getResize(record), with the kept file's path and how to keep what is fetched given
    // by the caller.
    static std::optional<std::string> getResize(const Json& record, const std::string& kept,
                                                const Keep& keep);
    // Writes the picture atomically, making the folder first when needed.
    static void keepPicture(const std::string& path, const std::string& picture);
    // The picture's address in the thumbnail answer: from the first "http:" to the end of
    // the text, less its last two characters.
    static std::optional<std::string> thumbnailAddress(const std::string& answer);

    static constexpr double kThumbnailTimeoutSeconds = 10;
    // A 48 x 48 picture is a few KiB; anything far larger is not taken in.
    static constexpr std::size_t kMaxThumbnailBytes = 4u << 20;
};

}  // namespace kelvo
