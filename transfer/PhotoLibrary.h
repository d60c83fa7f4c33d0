#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvo {

// The device's photo album: a folder of pictures (the configuration's "album", else the
// XDG pictures folder), walked in name order. Each picture has an album address
// "assets-library://asset/asset.EXT?id=ID&ext=EXT" whose ID is derived from the picture's
// path, so the same file keeps its address from one walk to the next.
class PhotoLibrary {
  public:
    struct Photo {
        std::string name;     // the file's name in the folder
        std::string path;     // the file's full path
        std::string address;  // its album address
    };

    explicit PhotoLibrary(std::string folder);
    // The library over the configured album folder.
    static PhotoLibrary current();
    // $XDG_PICTURES_DIR as ~/.config/user-dirs.dirs (or $XDG_CONFIG_HOME's) defines it,
    // else ~/Pictures.
    static std::string picturesFolder();

    const std::string& folder() const { return folder_; }

    // The pictures (regular files with a picture's extension, hidden files left out), in
    // byte order of their names. None with `error` set when the folder cannot be read.
    std::optional<std::vector<Photo>> photos(std::string* error = nullptr) const;
    // The picture with this address, none when the folder no longer has it.
    std::optional<Photo> find(const std::string& address) const;

    // "jpg", "JPEG", "png", ... (videos are not photos).
    static bool isPictureName(const std::string& name);
    // The address of the file at `path`: ID is the MD5 of the path as an uppercase UUID,
    // EXT the name's extension in upper case.
    static std::string addressOf(const std::string& path);
    // XDG_PICTURES_DIR from the text of a user-dirs.dirs file, "$HOME" replaced.
    static std::optional<std::string> picturesFromUserDirs(const std::string& text,
                                                           const std::string& home);

  private:
    std::string folder_;
};

}  // namespace kelvo
