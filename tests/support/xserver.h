#ifndef XSERVER_H
#define XSERVER_H

#include <QProcess>
#include <QString>
#include <QStringList>

// An X server of the test's own (Xvfb, or Xephyr nested in the test's
// display) on a free display number, for as long as this object lives.
class XServer
{
public:
    XServer(const QString &program, const QStringList &arguments);
    ~XServer();

    bool isRunning() const { return server.state() == QProcess::Running; }
    QString display() const { return serverDisplay; }
    QString errors();

private:
    QProcess server;
    QString serverDisplay;
};

#endif // XSERVER_H
