#pragma once

#include <optional>
#include <string>

namespace kelvo {

// The home directory and the checks every name passes before it becomes a path.
class Paths {
  public:
    // $KELVO_HOME, else $XDG_DATA_HOME/kelvo-tablet, else ~/.local/share/kelvo-tablet.
    static std::string home();
    // The home directory joined with "Library/Caches/ZENT".
    static std::string baseFolder();

    // A name that can stand as one entry of a folder: not empty, not "." or "..", and
    // without "/", "\\" or NUL. Names from the service or the user must pass it.
    static bool isSafeName(const std::string& name);
    // folder + "/" + name when the name is safe.
    static std::optional<std::string> join(const std::string& folder, const std::string& name);
    // A name made safe to stand as one folder entry: "/", "\\", NUL and control characters
    // become "_", and a name that is empty, "." or ".." gets a leading "_".
    static std::string neutralise(const std::string& name);

    // The names the client keeps in a document folder for itself: the stores ("data",
    // "chahe.data", "backIphoto.data", "backFileList.data", "isShow.data", ".DS_Store",
    // "photoDigests.data"),
    // the looked-into folders "history" and "iphoto", the folder "converted" of the PDF
    // copies of office documents, the folder "display" of the viewer's display copies, the traces
    // of other names (N.download, N.fileinfo, N.thumbnail, 265x200N, 48x48N) and the temporary
    // files of atomic writes. A downloaded file or an account's folder never takes such a name.
    static bool isReservedName(const std::string& name);
    // Whether the name has the form of an atomic write's temporary file: "<target>.tmp-"
    // followed by six letters or digits.
    static bool isTemporaryName(const std::string& name);
    // The folder entry of an account: the name itself when it is safe and not reserved,
    // else "~" and the name with "%", "/", "\\" and control characters percent-escaped (a
    // name beginning "~" is escaped too, so no two accounts share a folder), or "~%%" and
    // the name's MD5 when that would not fit in one entry.
    static std::string accountFolder(const std::string& account);

    // Creates the folder and its missing parents, the new ones with mode 0700.
    static bool ensureFolder(const std::string& path, std::string* error = nullptr);
    static bool exists(const std::string& path);
    static bool isFolder(const std::string& path);
    // A folder itself, not a symbolic link to one (lstat).
    static bool isRealFolder(const std::string& path);
    // Whether a folder entry that readdir reported with `type` (a DT_* value) is a folder to
    // walk into: a file system that reports no type (DT_UNKNOWN) is asked with lstat, so a
    // symbolic link is never taken for the folder it points at.
    static bool isFolderEntry(unsigned char type, const std::string& path);
    // Whether such an entry is a symbolic link.
    static bool isLinkEntry(unsigned char type, const std::string& path);
    // The file's size, or -1 when it is absent or not a regular file.
    static long long fileSize(const std::string& path);
    // The last component of a "/"-separated path and what stands before it.
    static std::string lastComponent(const std::string& path);
    static std::string deletingLastComponent(const std::string& path);
};

}  // namespace kelvo
