#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Value.h"

namespace kelvo {

class FileInfo;

// Every file the client keeps in the document folder, addressed by bare file name. All
// paths are made here: a name that is not one safe folder entry (Paths::isSafeName) gets
// no path, so nothing built from a service's or a user's name can leave the folder; nor
// does a reserved name (Paths::isReservedName), so no remote file is ever written over
// the client's own files or over another file's traces.
class LocalStore {
  public:
    // The store over a folder; current() is the store over IZENTCommon::documentFolder().
    explicit LocalStore(std::string folder);
    static LocalStore current();

    const std::string& folder() const { return folder_; }

    // The local traces of a file name N: N, N.download, N.fileinfo, N.thumbnail,
    // 265x200N and 48x48N. None when N is not a safe name or is reserved.
    std::optional<std::string> completeFile(const std::string& name) const;
    std::optional<std::string> partialFile(const std::string& name) const;
    std::optional<std::string> fileInfoFile(const std::string& name) const;
    std::optional<std::string> thumbnailFile(const std::string& name) const;
    std::optional<std::string> largePreview(const std::string& name) const;
    std::optional<std::string> smallPreview(const std::string& name) const;
    // A kept picture "<width>x<height>N", each size written as a whole number: the previews
    // 265x200N and 48x48N in the folder, every other size (the viewer's display copies) in
    // its folder kDisplayFolder, where no downloaded file's name can meet it.
    std::optional<std::string> preview(double width, double height, const std::string& name) const;
    static constexpr const char* kDisplayFolder = "display";

    // The other entries of the folder.
    std::string chaheFile() const { return folder_ + "/chahe.data"; }
    std::string backupMapFile() const { return folder_ + "/backIphoto.data"; }
    std::string viewerListFile() const { return folder_ + "/backFileList.data"; }
    std::string hintMarkerFile() const { return folder_ + "/isShow.data"; }

    // The information file's text: size, url and full path (parent then name), joined
    // by "#.#".
    static std::string fileInfoText(const Json& size, const std::string& url,
                                    const std::string& parent, const std::string& name);
    // Splits an information file's text into "size", "url" and "parent" (the full
    // path). A field that is missing reads as "". The path is everything after the
    // second separator, so a name that itself holds "#.#" reads back whole.
    static Json parseFileInfo(std::string_view text);
    // Writes the information file of the file atomically; false when the name is not
    // safe or the write failed.
    bool writeFileInfo(const FileInfo& file) const;
    // The fields of N's information file; none when it is absent or unreadable.
    std::optional<Json> readFileInfo(const std::string& name) const;

    // The history and viewer records found in the folder, in the order the file system
    // lists them: a partial file N.download gives {"name": N, "size", "url", "parent"}
    // from N's information file ("" for what the information file does not give, or
    // when it is missing); a large preview 265x200N gives {"name": N, "url": the preview's
    // path}. Only regular files count; names that would not be safe are skipped.
    Json scan() const;
    // As scan(), but the preview of a name beginning "asset." gets the photo album
    // address "assets-library://asset/N" as its "url".
    Json historyScan() const;

    // Sign-out: only when this folder is the signed-in user's own folder (the base
    // folder joined with the account folder of "userPath", and no symbolic link), removes every
    // entry but ".DS_Store" and "backIphoto.data", folders with their contents. Symbolic
    // links are removed as links and never followed. False when the folder is not a
    // user's folder; entries that cannot be removed are skipped.
    bool clearForSignOut() const;
    // Removes the temporary files of atomic writes that were last written at least `age`
    // ago: what a crash or a killed process left between writing and renaming. A write in
    // progress, of this process or another, is younger. Returns how many were removed.
    int removeStaleTemporaries(std::chrono::seconds age = kStaleTemporaryAge) const;
    static constexpr std::chrono::seconds kStaleTemporaryAge{600};
    // Removes N, N.thumbnail, N.download, N.fileinfo and the pictures the viewer kept for N
    // (its preview 265x200N and its display copies "display/<width>x<height>N"; the folder
    // browser's thumbnail 48x48N stays) where present. Only files and links are removed, never a
    // folder of that name.
    void removeHistoryEntry(const std::string& name) const;
    // For every history entry N: its partial file, kept pictures and information file.
    // Complete files stay. Returns the names whose partial file was removed (their
    // downloads are to be cancelled).
    std::vector<std::string> clearHistory() const;

  private:
    std::optional<std::string> trace(std::string_view prefix, const std::string& name,
                                     std::string_view suffix) const;
    Json scan(bool albumAddresses) const;
    void removeKeptPictures(const std::string& name) const;

    std::string folder_;
};

}  // namespace kelvo
