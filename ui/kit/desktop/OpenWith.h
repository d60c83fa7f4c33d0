#pragma once

#include <QList>
#include <QString>

#include "ui/kit/desktop/DesktopEntry.h"

namespace kelvo {

// Opening a file of the document folder in another application of the desktop, found as
// desktop file managers find them: the file's MIME type from the shared MIME database,
// the applications from the .desktop entries (and mimeinfo.cache) of the XDG data folders
// ($XDG_DATA_HOME, else ~/.local/share, then $XDG_DATA_DIRS, else
// /usr/local/share:/usr/share) that take the type, one of its aliases or a type it is a
// kind of, with the choices of the mimeapps.list files ($XDG_CONFIG_HOME, $XDG_CONFIG_DIRS,
// then the data folders' applications/; desktop-specific ones first).
//
// Reads the folders at every call, so an application installed meanwhile is offered.
class OpenWith {
  public:
    // What the screens show when no application takes the file.
    static constexpr const char* kNoApplicationText = "没有可供打开的应用程序";

    // The file's type by its content and name ("application/octet-stream" when unknown).
    static QString mimeType(const QString& file);

    // The applications for the file, the default one first, each once; empty when the
    // file is not one of the document folder's (DocumentFile) or no application takes it.
    static QList<DesktopEntry> applications(const QString& file);
    static QList<DesktopEntry> applicationsForType(const QString& mimeType);

    // Starts the application on the file, detached from this process and without a shell.
    // False when the file is not one of the document folder's, the entry makes no command,
    // or the program could not be started.
    static bool open(const DesktopEntry& application, const QString& file);
};

}  // namespace kelvo
