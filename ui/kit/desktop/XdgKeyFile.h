#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace kelvo {

// A file in the desktop's key-file format (.desktop entries, mimeapps.list,
// mimeinfo.cache): "[Group]" headers, "Key=Value" lines, "#" comments. Read whole and
// only read: a file that cannot be read is an empty one.
class XdgKeyFile {
  public:
    static XdgKeyFile read(const QString& path);
    static XdgKeyFile parse(const QByteArray& bytes);

    bool hasGroup(const QString& group) const { return groups_.contains(group); }
    // The keys of a group in file order.
    QStringList keys(const QString& group) const { return order_.value(group); }
    // The value with the escapes \s \n \t \r \\ undone; "" when absent.
    QString string(const QString& group, const QString& key) const;
    bool contains(const QString& group, const QString& key) const;
    // A ";"-separated list ("\;" stands for a ";" inside an item); empty items dropped.
    QStringList list(const QString& group, const QString& key) const;
    // "true" (or "1", as older files write it).
    bool boolean(const QString& group, const QString& key) const;

  private:
    QString raw(const QString& group, const QString& key) const;

    // a group that appears twice keeps its first appearance, as readers of the format do
    QHash<QString, QHash<QString, QString>> groups_;
    QHash<QString, QStringList> order_;
};

}  // namespace kelvo
