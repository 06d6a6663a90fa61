#ifndef TOOLRUN_H
#define TOOLRUN_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// A command-line tool, run to its end or killed after timeoutMs: its exit
// code, its standard output, and its standard error together with whatever
// kept it from running.
class ToolRun
{
public:
    ToolRun(const QString &program, const QStringList &arguments, int timeoutMs = 60000);

    bool succeeded() const { return exitCode == 0; }
    // Everything it said, for failure messages.
    QString text() const { return QString::fromLocal8Bit(output) + errors; }

    int exitCode = -1;      // -1 unless it ended by itself, normally
    QByteArray output;
    QString errors;
};

#endif // TOOLRUN_H
