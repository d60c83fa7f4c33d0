#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvo {

// A folder on this machine, held open: what is read or made inside it is reached from its
// descriptor, one entry at a time and never through a symbolic link, so that a link planted
// in a tree (or swapped in while the command runs) cannot lead a read or a write elsewhere.
// Every name must be one safe folder entry (Paths::isSafeName); others reach no file.
class LocalFolder {
  public:
    enum class Kind { File, Folder, Link, Other };
    struct Entry {
        std::string name;
        Kind kind;
    };

    // The folder the user named; a link there is followed, since the user chose it.
    static std::optional<LocalFolder> open(const std::string& path, std::string* error);
    LocalFolder(LocalFolder&& other) noexcept;
    LocalFolder& operator=(LocalFolder&& other) noexcept;
    LocalFolder(const LocalFolder&) = delete;
    LocalFolder& operator=(const LocalFolder&) = delete;
    ~LocalFolder();

    // The path it was reached by, for messages.
    const std::string& path() const { return path_; }
    std::string pathOf(const std::string& name) const { return path_ + "/" + name; }

    // The entries but "." and "..", in byte order of their names.
    std::optional<std::vector<Entry>> entries(std::string* error) const;
    // The folder `name` in this one, made first when `create` is set and it is missing (with
    // the mode the umask leaves of 0777). A link standing there is refused, not followed.
    std::optional<LocalFolder> folder(const std::string& name, bool create,
                                      std::string* error) const;
    // The regular file `name` opened for reading, never through a link and never waiting on
    // a pipe; -1 with `error` set otherwise.
    int openFile(const std::string& name, std::string* error) const;
    // Copies the file at `source` in as `name`: written under a fresh temporary name, synced
    // and renamed into place, so a link standing under the name is replaced, never written
    // through, and a reader never sees half a file.
    bool copyIn(const std::string& source, const std::string& name, std::string* error) const;

  private:
    LocalFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    // A new file for the copy, made with O_EXCL|O_NOFOLLOW; -1 when none could be made.
    int createAside(std::string* aside) const;

    int fd_ = -1;
    std::string path_;
};

}  // namespace kelvo
