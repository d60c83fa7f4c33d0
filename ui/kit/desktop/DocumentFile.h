#pragma once

#include <optional>

#include <QString>

namespace kelvo {

// The edge where a path the screens hand over becomes a file the client lets other
// programs read: a regular file inside the document folder (IZENTCommon::documentFolder),
// every part of it below the folder a safe name (Paths::isSafeName), and no symbolic link
// leading out of the folder.
class DocumentFile {
  public:
    // The file's canonical path, or none when it is no such file.
    static std::optional<QString> checked(const QString& path);
    // Its path below the document folder ("report.docx", "history/report.docx").
    static std::optional<QString> relativePath(const QString& path);
};

}  // namespace kelvo
