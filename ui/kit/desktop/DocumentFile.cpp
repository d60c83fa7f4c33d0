/*
 * Decides whether a path names a regular file inside the document folder. relativePath
 * canonicalises both the folder and the file, requires the file to lie below the folder, and
 * checks each part of the rest with Paths::isSafeName. checked rebuilds the canonical full path
 * from the folder and that relative part.
 */
#include "ui/kit/desktop/DocumentFile.h"

#include <QDir>
#include <QFileInfo>

#include "app/IZENTCommon.h"
#include "app/Paths.h"

namespace kelvo {

std::optional<QString> DocumentFile::relativePath(const QString& path) {
    QFileInfo info(path);
    if (!info.isAbsolute() || !info.isFile()) {
        return std::nullopt;
    }
    // canonical on both sides, so "..", "." and links are resolved before the comparison
    QString folder =
        QFileInfo(QString::fromStdString(IZENTCommon::documentFolder())).canonicalFilePath();
    QString file = info.canonicalFilePath();
    // The "/" added to the folder keeps a sibling such as "/docs2/a" from matching the folder
    // "/docs". An empty canonical path means the folder or the file does not exist, and the path
    // is refused.
    if (folder.isEmpty() || file.isEmpty() || !file.startsWith(folder + '/')) {
        return std::nullopt;
    }
    QString relative = file.mid(folder.size() + 1);
    for (const QString& part : relative.split('/')) {
        if (!Paths::isSafeName(part.toStdString())) {
            return std::nullopt;
        }
    }
    return relative;
}

std::optional<QString> DocumentFile::checked(const QString& path) {
    std::optional<QString> relative = relativePath(path);
    if (!relative) {
        return std::nullopt;
    }
    return QFileInfo(QString::fromStdString(IZENTCommon::documentFolder())).canonicalFilePath() +
           '/' + *relative;
}

}  // namespace kelvo
