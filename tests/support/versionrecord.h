#ifndef VERSIONRECORD_H
#define VERSIONRECORD_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// A Windows version resource (VS_VERSIONINFO) read from its raw bytes: the
// fixed versions, the string table and the translations it declares.
class VersionRecord
{
public:
    explicit VersionRecord(const QByteArray &resource);

    bool isValid() const { return error.isEmpty(); }
    QString errorString() const { return error; }

    QString fileVersion;                    // "a.b.c.d" from the fixed part
    QString productVersion;
    QStringList stringTables;               // their keys, "040904B0" for US English, Unicode
    QMap<QString, QString> strings;         // name to value, over every table
    QList<quint32> translations;            // language in the low word, code page in the high

private:
    struct Node {
        QString key;
        int type = 0;
        QByteArray value;
        QList<Node> children;
    };
    bool readNode(int at, int end, Node &node, int &next);
    static QString textOf(const QByteArray &value);

    QByteArray bytes;
    QString error;
};

#endif // VERSIONRECORD_H
