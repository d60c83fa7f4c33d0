/*
 * Reads a desktop entry through XdgKeyFile and turns its Exec line into a command that opens one
 * local file. fromKeyFile copies the fields of the Desktop Entry group. For the name it takes the
 * first of the Chinese localized keys and the plain Name key that is present. isUsable keeps
 * visible applications whose TryExec and Exec programs can be found, checking Exec by building a
 * sample command with "/" as the file. command first splits Exec with splitExec and then expands
 * its field codes.
 */
#include "ui/kit/desktop/DesktopEntry.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include "ui/kit/desktop/XdgKeyFile.h"

namespace kelvo {

namespace {

const QString kGroup = QStringLiteral("Desktop Entry");

// quoted records whether any part of the argument was inside quotes; command refuses file codes in
// such arguments and keeps them even when empty.
struct ExecArgument {
    QString text;
    bool quoted = false;
};

// The Exec quoting rules: arguments are split at unquoted blanks; inside double quotes a
// backslash keeps the next '"', '`', '$' or '\\' literal. An unclosed quote fails.
std::optional<QList<ExecArgument>> splitExec(const QString& exec) {
    QList<ExecArgument> arguments;
    ExecArgument current;
    // started tells an empty quoted argument "" apart from no argument, so "" still yields an
    // empty argument.
    bool started = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        QChar c = exec[i];
        if (inQuotes) {
            if (c == '\\' && i + 1 < exec.size() &&
                QStringLiteral("\"`$\\").contains(exec[i + 1])) {
                // The escaped character is taken literally, and the backslash is dropped.
                current.text += exec[++i];
            } else if (c == '"') {
                inQuotes = false;
            } else {
                current.text += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            // `app --x "a b" %f` splits into app, --x, a b (marked quoted) and %f.
            if (started) {
                arguments.append(current);
            }
            current = ExecArgument();
            started = false;
        } else if (c == '"') {
            inQuotes = true;
            current.quoted = true;
            started = true;
        } else {
            current.text += c;
            started = true;
        }
    }
    // An unclosed quote rejects the whole line rather than guessing where the argument ends.
    if (inQuotes) {
        return std::nullopt;
    }
    if (started) {
        arguments.append(current);
    }
    return arguments;
}

bool isFileCode(QChar code) {
    return code == 'f' || code == 'F' || code == 'u' || code == 'U';
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::read(const QString& path, const QString& id) {
    return fromKeyFile(XdgKeyFile::read(path), path, id);
}

std::optional<DesktopEntry> DesktopEntry::fromKeyFile(const XdgKeyFile& keyFile,
                                                      const QString& path, const QString& id) {
    if (!keyFile.hasGroup(kGroup)) {
        return std::nullopt;
    }
    DesktopEntry entry;
    entry.id_ = id;
    entry.path_ = path;
    // The first key present wins, even when its value is empty, which isUsable then rejects.
    for (const char* key : {"Name[zh_CN]", "Name[zh]", "Name"}) {
        if (keyFile.contains(kGroup, key)) {
            entry.name_ = keyFile.string(kGroup, key);
            break;
        }
    }
    entry.type_ = keyFile.string(kGroup, "Type");
    entry.exec_ = keyFile.string(kGroup, "Exec");
    entry.tryExec_ = keyFile.string(kGroup, "TryExec");
    entry.mimeTypes_ = keyFile.list(kGroup, "MimeType");
    entry.hidden_ = keyFile.boolean(kGroup, "Hidden");
    entry.noDisplay_ = keyFile.boolean(kGroup, "NoDisplay");
    return entry;
}

bool DesktopEntry::isProgramFound(const QString& program) {
    if (program.isEmpty()) {
        return false;
    }
    if (program.contains('/')) {
        QFileInfo info(program);
        // A path containing a slash must be absolute, so a relative path such as bin/app counts as
        // not found.
        return info.isAbsolute() && info.isFile() && info.isExecutable();
    }
    // A bare name is looked up on the executable search path.
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool DesktopEntry::isUsable() const {
    if (type_ != "Application" || hidden_ || noDisplay_ || name_.isEmpty()) {
        return false;
    }
    if (!tryExec_.isEmpty() && !isProgramFound(tryExec_)) {
        return false;
    }
    // A line that does not split, has a misplaced file code or has an empty program makes the
    // entry unusable.
    std::optional<QStringList> sample = command(QStringLiteral("/"));
    return sample && isProgramFound(sample->front());
}

std::optional<QStringList> DesktopEntry::command(const QString& file) const {
    std::optional<QList<ExecArgument>> arguments = splitExec(exec_);
    if (!arguments || arguments->isEmpty()) {
        return std::nullopt;
    }
    const QString url = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    QStringList command;
    bool fileGiven = false;
    for (const ExecArgument& argument : *arguments) {
        const QString& text = argument.text;
        // a list code on its own is the whole list, here a list of one file
        if (!argument.quoted && !command.isEmpty() && (text == "%F" || text == "%U")) {
            // For example, Exec "viewer %F" gives [viewer, /path/to/file].
            command.append(text == "%F" ? file : url);
            fileGiven = true;
            continue;
        }
        // For example, --icon=%i expands to --icon= and is kept, a bare %i is dropped, and a
        // quoted "%c" stays as an empty argument.
        QString expanded;
        bool dropped = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A lone % at the end of an argument is kept literally.
            if (text[i] != '%' || i + 1 == text.size()) {
                expanded += text[i];
                continue;
            }
            QChar code = text[++i];
            if (code == '%') {
                expanded += '%';
            } else if (isFileCode(code)) {
                // nor is the file ever the program itself
                if (argument.quoted || code == 'F' || code == 'U' || command.isEmpty()) {
                    // %F or %U inside a longer argument, any file code in a quoted argument, or
                    // one in the program position rejects the whole command.
                    return std::nullopt;
                }
                // For example, --file=%f becomes --file=/tmp/a.pdf.
                expanded += code == 'f' ? file : url;
                fileGiven = true;
            } else {
                // %i %c %k and the deprecated %d %D %n %N %v %m give nothing
                dropped = true;
            }
        }
        // an argument that was only codes giving nothing is no argument at all
        if (!(dropped && expanded.isEmpty() && !argument.quoted)) {
            command.append(expanded);
        }
    }
    // A command whose program expands to an empty string cannot be run and is rejected.
    if (command.isEmpty() || command.front().isEmpty()) {
        return std::nullopt;
    }
    if (!fileGiven) {
        // An Exec line with no file code gets the plain path appended as its last argument.
        command.append(file);
    }
    return command;
}

}  // namespace kelvo
