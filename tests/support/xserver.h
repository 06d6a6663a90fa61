#ifndef XSERVER_H
#define XSERVER_H

#include "saverprocess.h"

#include <QString>
#include <QStringList>

// An X server of the test's own (Xvfb, or Xephyr nested in the test's
// display), for as long as this object lives. The server picks a free
// display number itself and reports it once it accepts connections; it
// never resets, so a client may come and go at any time.
class XServer
{
public:
    XServer(const QString &program, const QStringList &arguments);
    ~XServer();

    // Xvfb's arguments for X screens 0, 1, ... of these sizes and depths
    // ("640x480x24").
    static QStringList xvfbScreens(const QStringList &screens);

    bool isRunning() const { return server.state() == QProcess::Running && !serverDisplay.isEmpty(); }
    QString display() const { return serverDisplay; }
    qint64 pid() const { return server.processId(); }
    QString errors();

private:
    GroupProcess server;
    QString serverDisplay;
};

#endif // XSERVER_H
