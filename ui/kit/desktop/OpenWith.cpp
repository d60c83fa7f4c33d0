/*
 * Finds and starts the applications that open a file. applicationsForType widens the type to its
 * canonical name and its ancestors. It reads every level of choices through levels() and indexes
 * the installed entries by ID with installedEntries. Then it walks the types, the file's own
 * first, and collects per level the removals, the first usable default, the added associations and
 * the entries of that data folder. The default goes in front, and repeated or unusable IDs drop
 * out. open checks the file again and starts the entry's command detached.
 */
#include "ui/kit/desktop/OpenWith.h"

#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>

#include "ui/kit/desktop/DocumentFile.h"
#include "ui/kit/desktop/XdgKeyFile.h"

namespace kelvo {

namespace {

// The home folder comes first (the home variable, else ~/fallbackHome), then each non-empty entry
// of the colon list. Example: with XDG_DATA_DIRS unset, the list is ~/.local/share,
// /usr/local/share, /usr/share.
QStringList folders(const char* variable, const QString& fallbackHome, const char* homeVariable,
                    const QString& fallbackDirs) {
    QStringList list;
    QString home = qEnvironmentVariable(homeVariable);
    list.append(home.isEmpty() ? QDir::homePath() + '/' + fallbackHome : home);
    QString dirs = qEnvironmentVariable(variable);
    for (const QString& dir : (dirs.isEmpty() ? fallbackDirs : dirs).split(':')) {
        if (!dir.isEmpty()) {
            list.append(dir);
        }
    }
    return list;
}

QString canonicalType(const QMimeDatabase& database, const QString& name) {
    QMimeType type = database.mimeTypeForName(name);
    // An alias becomes its canonical name. A name the database does not know is kept as given, so
    // it still compares by its text.
    return type.isValid() ? type.name() : name;
}

// The places the desktop's choices come from, highest precedence first. A data folder's
// level also holds the .desktop entries whose ID it is the first to define.
struct Level {
    QString folder;
    bool holdsEntries = false;
    QList<XdgKeyFile> choices;
    XdgKeyFile cache;
};

QList<Level> levels() {
    QStringList desktops;
    // Example: XDG_CURRENT_DESKTOP="A:B" makes each folder's choices a-mimeapps.list, then
    // b-mimeapps.list, then mimeapps.list.
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':')) {
        if (!desktop.isEmpty()) {
            desktops.append(desktop.toLower());
        }
    }
    auto choicesIn = [&desktops](const QString& folder) {
        QList<XdgKeyFile> files;
        for (const QString& desktop : desktops) {
            files.append(XdgKeyFile::read(folder + '/' + desktop + "-mimeapps.list"));
        }
        files.append(XdgKeyFile::read(folder + "/mimeapps.list"));
        return files;
    };
    QList<Level> list;
    for (const QString& folder :
         folders("XDG_CONFIG_DIRS", ".config", "XDG_CONFIG_HOME", "/etc/xdg")) {
        // Config levels hold no entries and have no cache.
        list.append(Level{folder, false, choicesIn(folder), XdgKeyFile()});
    }
    for (const QString& data :
         folders("XDG_DATA_DIRS", ".local/share", "XDG_DATA_HOME", "/usr/local/share:/usr/share")) {
        QString folder = data + "/applications";
        list.append(
            Level{folder, true, choicesIn(folder), XdgKeyFile::read(folder + "/mimeinfo.cache")});
    }
    return list;
}

// level is the index in levels() of the data folder that defines the ID.
struct Installed {
    DesktopEntry entry;
    int level;
};

// Every desktop file ID with the entry that defines it: the one of the first data folder
// that has it, even when that one is hidden (a user's Hidden=true entry removes the
// system's).
QHash<QString, Installed> installedEntries(const QList<Level>& levels) {
    QHash<QString, Installed> installed;
    for (int level = 0; level < levels.size(); ++level) {
        if (!levels[level].holdsEntries) {
            continue;
        }
        QDir root(levels[level].folder);
        QDirIterator it(root.path(), {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext()) {
            paths.append(it.next());
        }
        // Two paths can give the same ID: "a-b.desktop" and "a/b.desktop" both give "a-b.desktop".
        // Sorting makes "a-b.desktop" win every time, because '-' sorts before '/'.
        paths.sort();
        for (const QString& path : paths) {
            QString id = root.relativeFilePath(path).replace('/', '-');
            // An ID already defined by a higher data folder is skipped here.
            if (installed.contains(id)) {
                continue;
            }
            if (std::optional<DesktopEntry> entry = DesktopEntry::read(path, id)) {
                installed.insert(id, Installed{*entry, level});
            }
        }
    }
    return installed;
}

// The ids a group of a choices file gives for a type, its keys read as canonical types.
QStringList idsFor(const QMimeDatabase& database, const XdgKeyFile& file, const QString& group,
                   const QString& type) {
    QStringList ids;
    for (const QString& key : file.keys(group)) {
        // Comparing canonical types lets a key written as an alias match the type.
        if (canonicalType(database, key) == type) {
            ids += file.list(group, key);
        }
    }
    return ids;
}

}  // namespace

QString OpenWith::mimeType(const QString& file) {
    return QMimeDatabase().mimeTypeForFile(file).name();
}

QList<DesktopEntry> OpenWith::applications(const QString& file) {
    std::optional<QString> checked = DocumentFile::checked(file);
    if (!checked) {
        return {};
    }
    return applicationsForType(mimeType(*checked));
}

QList<DesktopEntry> OpenWith::applicationsForType(const QString& mimeType) {
    QMimeDatabase database;
    QString type = canonicalType(database, mimeType);
    // The ancestors follow the type itself, so applications for a more general type come after
    // those for the exact one.
    QStringList types{type};
    QMimeType mime = database.mimeTypeForName(type);
    if (mime.isValid()) {
        for (const QString& ancestor : mime.allAncestors()) {
            types.append(canonicalType(database, ancestor));
        }
    }
    // removeDuplicates keeps the first occurrence, which keeps that order.
    types.removeDuplicates();

    const QList<Level> places = levels();
    const QHash<QString, Installed> installed = installedEntries(places);
    // An ID counts only when some data folder defines it and the defining entry is usable.
    auto usable = [&installed](const QString& id) {
        auto it = installed.constFind(id);
        return it != installed.constEnd() && it->entry.isUsable();
    };

    QStringList order;
    QString defaultId;
    for (const QString& each : types) {
        // a removal holds for its own file and every lower level, defaults included
        QSet<QString> removed;
        QStringList found;
        for (int level = 0; level < places.size(); ++level) {
            for (const XdgKeyFile& choices : places[level].choices) {
                for (const QString& id : idsFor(database, choices, "Removed Associations", each)) {
                    removed.insert(id);
                }
                for (const QString& id : idsFor(database, choices, "Default Applications", each)) {
                    // defaultId lives outside the type loop, so a default for the exact type is
                    // found before one for an ancestor. Within a type, the highest level wins.
                    if (defaultId.isEmpty() && !removed.contains(id) && usable(id)) {
                        defaultId = id;
                    }
                }
                for (const QString& id : idsFor(database, choices, "Added Associations", each)) {
                    if (!removed.contains(id)) {
                        found.append(id);
                    }
                }
            }
            // Config levels add only choices; the entries and the cache belong to data levels.
            if (!places[level].holdsEntries) {
                continue;
            }
            // The cache's IDs come first, then the folder's entries whose MimeType names the type,
            // sorted by ID. An ID found in both appears twice here, and only the first occurrence
            // is kept later.
            QStringList here = idsFor(database, places[level].cache, "MIME Cache", each);
            QStringList declared;
            for (auto it = installed.constBegin(); it != installed.constEnd(); ++it) {
                if (it->level != level) {
                    continue;
                }
                for (const QString& declaredType : it->entry.mimeTypes()) {
                    if (canonicalType(database, declaredType) == each) {
                        declared.append(it.key());
                        // One matching declared type is enough for an entry.
                        break;
                    }
                }
            }
            declared.sort();
            for (const QString& id : here + declared) {
                // an ID another folder defines first is that folder's entry, not this one's
                auto it = installed.constFind(id);
                if (it != installed.constEnd() && it->level == level && !removed.contains(id)) {
                    found.append(id);
                }
            }
        }
        // All IDs for the exact type come before those of the next ancestor.
        order += found;
    }
    if (!defaultId.isEmpty()) {
        // The default also stays at its later place in order; the listed set drops that second
        // copy.
        order.prepend(defaultId);
    }

    QList<DesktopEntry> applications;
    QSet<QString> listed;
    for (const QString& id : order) {
        if (!listed.contains(id) && usable(id)) {
            listed.insert(id);
            applications.append(installed.value(id).entry);
        }
    }
    return applications;
}

bool OpenWith::open(const DesktopEntry& application, const QString& file) {
    std::optional<QString> checked = DocumentFile::checked(file);
    // The file and the entry are checked here as well, so open holds its rules even without an
    // earlier call to applications.
    if (!checked || !application.isUsable()) {
        return false;
    }
    std::optional<QStringList> command = application.command(*checked);
    if (!command) {
        return false;
    }
    // The first word is the program and the rest are its arguments, passed as they are, with no
    // shell.
    QString program = command->takeFirst();
    return QProcess::startDetached(program, *command);
}

}  // namespace kelvo
