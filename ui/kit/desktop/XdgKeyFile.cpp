/*
 * Parses a key file's bytes once into a value map per group and a key order per group, then
 * answers every lookup from those two tables. read() feeds parse(); raw() is the shared lookup;
 * string() undoes escapes on raw() values; list() splits string()'s result on ";". An absent group
 * or key gives an empty or false result, never an error.
 */
#include "ui/kit/desktop/XdgKeyFile.h"

#include <QFile>
#include <QSet>

namespace kelvo {

XdgKeyFile XdgKeyFile::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return XdgKeyFile();
    }
    return parse(file.readAll());
}

XdgKeyFile XdgKeyFile::parse(const QByteArray& bytes) {
    XdgKeyFile keyFile;
    QSet<QString> seen;
    QString group;
    // Starts true so that key lines before the first header are dropped.
    bool skipping = true;
    for (const QByteArray& rawLine : bytes.split('\n')) {
        QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        if (line.startsWith('[') && line.endsWith(']')) {
            group = line.mid(1, line.size() - 2);
            // A repeated header sets skipping, so every line under its second appearance is
            // ignored until the next header.
            skipping = seen.contains(group);
            seen.insert(group);
            if (!skipping) {
                // operator[] creates empty entries, so a header with no keys still counts for
                // hasGroup and gives an empty key list.
                keyFile.groups_[group];
                keyFile.order_[group];
            }
            continue;
        }
        qsizetype equals = line.indexOf('=');
        // equals <= 0 drops lines with no "=" and lines starting with "=", whose key would be
        // empty.
        if (skipping || equals <= 0) {
            continue;
        }
        QString key = line.left(equals).trimmed();
        QHash<QString, QString>& values = keyFile.groups_[group];
        // the first of two equal keys counts
        if (!values.contains(key)) {
            values.insert(key, line.mid(equals + 1).trimmed());
            keyFile.order_[group].append(key);
        }
    }
    return keyFile;
}

QString XdgKeyFile::raw(const QString& group, const QString& key) const {
    return groups_.value(group).value(key);
}

bool XdgKeyFile::contains(const QString& group, const QString& key) const {
    return groups_.value(group).contains(key);
}

QString XdgKeyFile::string(const QString& group, const QString& key) const {
    const QString value = raw(group, key);
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        QChar c = value[i];
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 == value.size()) {
            text += c;
            continue;
        }
        // The index moves past the escape letter, so "a\sb" becomes "a b" in one step.
        QChar next = value[++i];
        switch (next.unicode()) {
            case 's':
                text += ' ';
                break;
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            case '\\':
                text += '\\';
                break;
            // other escapes (";" in lists) are the list reader's
            default:
                text += '\\';
                text += next;
                break;
        }
    }
    return text;
}

QStringList XdgKeyFile::list(const QString& group, const QString& key) const {
    const QString value = string(group, key);
    QStringList items;
    QString item;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // This runs on string()'s output, where "\;" survived unchanged, so "a\;b;c" gives the
        // items "a;b" and "c".
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
            item += ';';
            ++i;
        } else if (value[i] == ';') {
            if (!item.trimmed().isEmpty()) {
                items.append(item.trimmed());
            }
            item.clear();
        } else {
            item += value[i];
        }
    }
    if (!item.trimmed().isEmpty()) {
        items.append(item.trimmed());
    }
    return items;
}

bool XdgKeyFile::boolean(const QString& group, const QString& key) const {
    QString value = raw(group, key);
    // Any other text, such as "True", "yes" or an absent key, reads as false.
    return value == "true" || value == "1";
}

}  // namespace kelvo
