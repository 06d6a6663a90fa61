#ifndef PERESOURCES_H
#define PERESOURCES_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a Windows executable carries, read back with the tools Debian has
// for it: its resources with wrestool (icoutils) and the DLLs it imports
// with the MinGW objdump.
class PeResources
{
public:
    explicit PeResources(const QString &executable);

    // wrestool's listing, a line per resource.
    QStringList listing() const;
    // An icon group rebuilt as an .ico file; empty when there is none.
    QByteArray iconGroup(const QString &name) const;
    // The raw version resource.
    QByteArray versionResource() const;
    // The names of the DLLs it imports, lower case.
    QStringList importedDlls() const;

    // The last tool's complaint, for failure messages.
    QString lastError() const { return error; }

private:
    QByteArray run(const QString &program, const QStringList &arguments) const;

    QString path;
    mutable QString error;
};

#endif // PERESOURCES_H
