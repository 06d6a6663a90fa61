#include "xserver.h"

#include <QDeadlineTimer>

XServer::XServer(const QString &program, const QStringList &arguments)
{
    // -displayfd 1: the server writes its display number to standard output
    // once it is ready for clients. -noreset: a server that resets when its
    // last client leaves refuses the next one for a moment.
    server.start(program, arguments + QStringList { QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                    QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                                                    QStringLiteral("tcp") });
    if (!server.waitForStarted())
        return;
    const QDeadlineTimer deadline(30000);
    while (!server.canReadLine() && server.state() == QProcess::Running && !deadline.hasExpired())
        server.waitForReadyRead(int(deadline.remainingTime()));
    bool number = false;
    const int displayNumber = QString::fromLatin1(server.readLine()).trimmed().toInt(&number);
    if (number)
        serverDisplay = QStringLiteral(":%1").arg(displayNumber);
}

QStringList XServer::xvfbScreens(const QStringList &screens)
{
    QStringList arguments;
    for (int i = 0; i < screens.size(); ++i)
        arguments << QStringLiteral("-screen") << QString::number(i) << screens.at(i);
    return arguments;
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
