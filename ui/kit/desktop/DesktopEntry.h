#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace kelvo {

class XdgKeyFile;

// One application of the desktop: the "[Desktop Entry]" group of a .desktop file in an
// XDG data folder, as far as opening a file with it needs.
class DesktopEntry {
  public:
    // The entry of the file at `path` under its desktop file ID `id` (the path below
    // "applications/" with "/" turned into "-"); none when it has no "[Desktop Entry]".
    static std::optional<DesktopEntry> read(const QString& path, const QString& id);
    static std::optional<DesktopEntry> fromKeyFile(const XdgKeyFile& keyFile, const QString& path,
                                                   const QString& id);

    const QString& id() const { return id_; }
    const QString& path() const { return path_; }
    // Name[zh_CN], else Name[zh], else Name.
    const QString& name() const { return name_; }
    // As the entry writes them; aliases are the reader's to resolve.
    const QStringList& mimeTypes() const { return mimeTypes_; }
    const QString& exec() const { return exec_; }

    // An entry to offer: of Type=Application, neither Hidden nor NoDisplay, its TryExec
    // program (when named) and its Exec program found, and an Exec that makes a command.
    bool isUsable() const;

    // The program and arguments that open `file` (an absolute path) by the Exec rules:
    // %f and %F give the path, %u and %U its file:// URL, %% a "%", and %i %c %k and the
    // deprecated codes nothing; an Exec without a file code gets the path appended. None
    // when Exec does not parse, or names the file inside a quoted argument or in a list
    // code joined to other text: a quoted argument is what a shell ("sh -c") reads, so a
    // file name there could become a command.
    std::optional<QStringList> command(const QString& file) const;

    // Whether a program named as Exec and TryExec name it (absolute, or found on PATH)
    // can be run.
    static bool isProgramFound(const QString& program);

  private:
    QString id_;
    QString path_;
    QString name_;
    QString type_;
    QString exec_;
    QString tryExec_;
    QStringList mimeTypes_;
    bool hidden_ = false;
    bool noDisplay_ = false;
};

}  // namespace kelvo
