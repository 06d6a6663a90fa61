#include "xserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <unistd.h>

namespace {

QString socketOf(int number)
{
    return QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
}

} // namespace

XServer::XServer(const QString &program, const QStringList &arguments)
{
    int number = 60 + int(getpid() % 30);
    while (QFile::exists(socketOf(number)) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
        ++number;
    serverDisplay = QStringLiteral(":%1").arg(number);
    server.start(program, QStringList { serverDisplay } + arguments + QStringList { QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    server.waitForStarted();
    QElapsedTimer timer;
    timer.start();
    while (isRunning() && !QFile::exists(socketOf(number)) && timer.elapsed() < 10000)
        QThread::msleep(100);
    QThread::msleep(300);
}

XServer::~XServer()
{
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished();
    }
}

QString XServer::errors()
{
    return QString::fromLocal8Bit(server.readAllStandardError());
}
