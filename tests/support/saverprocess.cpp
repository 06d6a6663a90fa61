#include "saverprocess.h"

SaverProcess::SaverProcess(const QStringList &arguments, const QString &display, const QStringList &environment)
{
    QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
    processEnvironment.insert(QStringLiteral("DISPLAY"), display);
    processEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    processEnvironment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    for (const QString &entry : environment) {
        const int equals = entry.indexOf(QLatin1Char('='));
        processEnvironment.insert(entry.left(equals), entry.mid(equals + 1));
    }
    process.setProcessEnvironment(processEnvironment);
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.start(executable(), arguments);
    process.waitForStarted();
}

SaverProcess::~SaverProcess()
{
    if (isRunning()) {
        process.kill();
        process.waitForFinished();
    }
}

QString SaverProcess::executable()
{
    return QStringLiteral(TARNWICK_EXECUTABLE);
}

bool SaverProcess::waitForExit(int timeoutMs)
{
    return !isRunning() || process.waitForFinished(timeoutMs);
}

bool SaverProcess::keepsRunning(int periodMs)
{
    return !waitForExit(periodMs);
}

QString SaverProcess::standardError()
{
    errors += process.readAllStandardError();
    return QString::fromLocal8Bit(errors);
}
