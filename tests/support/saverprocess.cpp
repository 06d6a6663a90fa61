/*
 * Runs a program as a child that leads its own process group, with an environment laid over the
 * test's own. The constructor starts it and waits for the start, the waiting methods rest on the
 * QProcess state, and the destructor kills the whole group. Standard output goes straight to the
 * test's, while standard error is kept for standardError().
 */
#include "saverprocess.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

void GroupProcess::setupChildProcess()
{
    // Runs in the child before the program is executed. The group's id becomes the child's pid,
    // which is what the kill of the negated pid in ~SaverProcess() relies on.
    setpgid(0, 0);
    // A test that dies takes its child with it, even where it had no time
    // to end it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

SaverProcess::SaverProcess(const QStringList &arguments, const QString &display, const QStringList &environment,
                           const QString &program)
{
    QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
    processEnvironment.insert(QStringLiteral("DISPLAY"), display);
    processEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    processEnvironment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // An entry without "=" removes that variable.
    for (const QString &entry : environment) {
        // Only the first "=" divides an entry: "A=b=c" sets A to "b=c", and "A=" sets A to an
        // empty value.
        const int equals = entry.indexOf(QLatin1Char('='));
        if (equals < 0)
            processEnvironment.remove(entry);
        else
            processEnvironment.insert(entry.left(equals), entry.mid(equals + 1));
    }
    process.setProcessEnvironment(processEnvironment);
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.start(program, arguments);
    process.waitForStarted();
}

SaverProcess::~SaverProcess()
{
    if (isRunning()) {
        // strace, for one, leaves its tracee running when it is killed.
        ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished();
    }
}

QString SaverProcess::executable()
{
    return QStringLiteral(TARNWICK_EXECUTABLE);
}

QString SaverProcess::adapter()
{
    return QFileInfo(executable()).dir().filePath(QStringLiteral("tarnwick-xscreensaver"));
}

bool SaverProcess::waitForExit(int timeoutMs)
{
    // waitForFinished() also returns false for a process that has already ended, so the state is
    // looked at first.
    return !isRunning() || process.waitForFinished(timeoutMs);
}

bool SaverProcess::keepsRunning(int periodMs)
{
    return !waitForExit(periodMs);
}

QString SaverProcess::standardError()
{
    // Reading empties the channel, so the bytes are gathered here and each call returns everything
    // since the start.
    errors += process.readAllStandardError();
    return QString::fromLocal8Bit(errors);
}
