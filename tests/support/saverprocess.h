#ifndef SAVERPROCESS_H
#define SAVERPROCESS_H

#include <QProcess>
#include <QStringList>

// A child process in a process group of its own, so that whatever it
// starts in turn can be ended together with it; killed if the test process
// dies first.
class GroupProcess : public QProcess
{
protected:
    void setupChildProcess() override;
};

// The built program (or another program, such as the screen-saver daemons'
// adapter, or a tracer running the program), run as a child process on a
// given X display. A process still running when this object goes is killed
// with everything it started, so no test leaves one.
class SaverProcess
{
public:
    explicit SaverProcess(const QStringList &arguments,
                          const QString &display = QString::fromLocal8Bit(qgetenv("DISPLAY")),
                          const QStringList &environment = {},
                          const QString &program = executable());
    ~SaverProcess();

    static QString executable();
    // The adapter that xscreensaver and xsecurelock run, beside the program.
    static QString adapter();

    qint64 pid() const { return process.processId(); }
    bool isRunning() const { return process.state() != QProcess::NotRunning; }
    // True once the process has ended, within timeoutMs.
    bool waitForExit(int timeoutMs);
    // Stays running for the whole period.
    bool keepsRunning(int periodMs);
    // The code the process ended with; -1 when it did not end by itself,
    // normally (a crash is never an exit code).
    int exitCode() const { return exitedNormally() ? process.exitCode() : -1; }
    bool exitedNormally() const { return process.exitStatus() == QProcess::NormalExit; }
    // The signal that ended the process; 0 when it ended by itself.
    int endingSignal() const { return exitedNormally() ? 0 : process.exitCode(); }
    QString standardError();

private:
    GroupProcess process;
    QByteArray errors;
};

#endif // SAVERPROCESS_H
