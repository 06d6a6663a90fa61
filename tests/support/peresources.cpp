/*
 * Answers each question by running an external tool anew through run() and parsing what it prints.
 * A failed tool yields empty bytes and so an empty answer; its text is kept in error, which a
 * later success does not clear.
 */
#include "peresources.h"

#include "toolrun.h"

#include <QRegularExpression>

PeResources::PeResources(const QString &executable)
    : path(executable)
{
}

QByteArray PeResources::run(const QString &program, const QStringList &arguments) const
{
    const ToolRun tool(program, arguments);
    if (!tool.succeeded()) {
        error = tool.text();
        return QByteArray();
    }
    return tool.output;
}

QStringList PeResources::listing() const
{
    // The output ends its lines with newlines; skipping empty parts keeps the last one from adding
    // an empty entry.
    return QString::fromLocal8Bit(run(QStringLiteral("wrestool"), { QStringLiteral("-l"), path }))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray PeResources::iconGroup(const QString &name) const
{
    return run(QStringLiteral("wrestool"), { QStringLiteral("-x"), QStringLiteral("--type=group_icon"),
                                             QStringLiteral("--name=") + name, path });
}

QByteArray PeResources::versionResource() const
{
    return run(QStringLiteral("wrestool"), { QStringLiteral("-x"), QStringLiteral("--raw"),
                                             QStringLiteral("--type=version"), path });
}

QStringList PeResources::importedDlls() const
{
    const QString dump = QString::fromLocal8Bit(
        run(QStringLiteral("x86_64-w64-mingw32-objdump"), { QStringLiteral("-p"), path }));
    QStringList dlls;
    // A line "DLL Name: KERNEL32.dll" yields "kernel32.dll"; lower case lets callers compare names
    // without regard to how the linker spelt them.
    const QRegularExpression dllName(QStringLiteral("DLL Name: (\\S+)"));
    for (auto match = dllName.globalMatch(dump); match.hasNext();)
        dlls.append(match.next().captured(1).toLower());
    return dlls;
}
