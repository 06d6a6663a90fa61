/*
 * Runs one tool synchronously in the constructor and keeps its results for the accessors.
 */
#include "toolrun.h"

#include <QProcess>

ToolRun::ToolRun(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit) {
        exitCode = process.exitCode();
    } else {
        process.kill();
        process.waitForFinished();
    }
    output = process.readAllStandardOutput();
    errors = QString::fromLocal8Bit(process.readAllStandardError());
    // UnknownError is QProcess's value for no error. A failed start, a timeout or a crash replaces
    // it, and the reason is then appended.
    if (process.error() != QProcess::UnknownError)
        errors += QStringLiteral("%1 %2: %3").arg(program, arguments.join(QLatin1Char(' ')), process.errorString());
}
