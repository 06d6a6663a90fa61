// The saver keeps no state: a run of each mode under strace opens no file
// for writing and creates, renames or removes none. Mesa's shader cache,
// the GL driver's own, stays on (with it off, Mesa offers no program
// binaries, and Qt would not try to cache its own), in a folder of the
// test's that is left out of the count.

#include "desktop.h"
#include "flamepicture.h"
#include "saverprocess.h"
#include "toolrun.h"
#include "x11host.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The calls that change files, from the -e trace list below; an open
// counts when it asks for writing, creating or truncating.
const QRegularExpression changesFiles(QStringLiteral(
    "^\\d+\\s+(?:(?:open|openat|openat2)\\(.*(?:O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND)"
    "|creat\\(|mkdir(?:at)?\\(|rmdir\\(|unlink(?:at)?\\(|rename(?:at2?)?\\(|(?:sym)?link(?:at)?\\(|truncate\\()"));

// Devices the X and GL libraries open read-write, which hold no files.
const QRegularExpression device(QStringLiteral("\"/dev/(?:null|dri/[^\"]*)\""));
// A call that failed changed nothing (Qt, for one, makes sure its runtime
// directory exists by trying to make it).
// strace pads the result to a column: "mkdir(...)      = -1 EEXIST".
const QRegularExpression failed(QStringLiteral("\\)\\s+= -1 "));

// strace's arguments that trace a command's file changes into the log.
QStringList traceArguments(const QString &log, const QStringList &command)
{
    return QStringList { QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), log,
                         QStringLiteral("-e"),
                         QStringLiteral("trace=open,openat,openat2,creat,mkdir,mkdirat,rmdir,unlink,unlinkat,"
                                        "rename,renameat,renameat2,link,linkat,symlink,symlinkat,truncate"),
                         QStringLiteral("--") }
        + command;
}

// The calls in the trace that changed a file outside the ignored folder;
// calls is set to the number of calls traced at all.
QStringList fileChanges(const QString &log, const QString &ignored, int *calls)
{
    QFile trace(log);
    if (!trace.open(QIODevice::ReadOnly))
        return { QStringLiteral("no trace at ") + log };
    const QStringList lines = QString::fromLocal8Bit(trace.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    *calls = int(lines.size());
    QStringList writes;
    for (const QString &call : lines)
        if (changesFiles.match(call).hasMatch() && !device.match(call).hasMatch() && !failed.match(call).hasMatch()
            && !call.contains(QLatin1Char('"') + ignored))
            writes.append(call);
    return writes;
}

} // namespace

class tst_WritesNothing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void seesEveryChange_data();
    void seesEveryChange();
    void eachMode_data();
    void eachMode();

private:
    QTemporaryDir scratch;
};

void tst_WritesNothing::initTestCase()
{
    QVERIFY(scratch.isValid());
}

void tst_WritesNothing::seesEveryChange_data()
{
    QTest::addColumn<QString>("script");
    QTest::addRow("a file created") << QStringLiteral("echo x > new");
    QTest::addRow("a file appended to") << QStringLiteral("echo x >> existing");
    QTest::addRow("a folder made") << QStringLiteral("mkdir folder");
    QTest::addRow("a file renamed") << QStringLiteral("mv existing renamed");
    QTest::addRow("a file removed") << QStringLiteral("rm existing");
}

// The trace and its filter catch each kind of change a program could make:
// a shell that makes one, traced the same way, shows, in a folder that
// holds one file from before.
void tst_WritesNothing::seesEveryChange()
{
    QFETCH(QString, script);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString log = folder.filePath(QStringLiteral("trace.log"));
    const QString work = folder.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkdir(work));
    QFile existing(work + QStringLiteral("/existing"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    const ToolRun traced(QStringLiteral("strace"),
                         traceArguments(log, { QStringLiteral("sh"), QStringLiteral("-c"),
                                               QStringLiteral("cd '%1' && %2").arg(work, script) }));
    QVERIFY2(traced.succeeded(), qPrintable(traced.text()));
    int calls = 0;
    const QStringList writes = fileChanges(log, folder.filePath(QStringLiteral("none")), &calls);
    QVERIFY2(calls > 0, "strace saw nothing");
    QVERIFY2(!writes.isEmpty(), qPrintable(QStringLiteral("%1 calls, none a change").arg(calls)));
}

void tst_WritesNothing::eachMode_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addRow("full screen") << QStringLiteral("/s");
    QTest::addRow("preview") << QStringLiteral("/p");
    QTest::addRow("settings") << QStringLiteral("/c");
}

void tst_WritesNothing::eachMode()
{
    QFETCH(QString, mode);

    const Desktop desktop;
    X11Host host(QRect(30, 30, 240, 160));
    const QString run = mode.mid(1);
    const QString log = scratch.filePath(QStringLiteral("trace-%1.log").arg(run));
    const QString home = scratch.filePath(QStringLiteral("home-%1").arg(run));
    QStringList command { SaverProcess::executable(), mode };
    if (mode == QLatin1String("/p"))
        command.append(host.handleText());
    const QStringList arguments = traceArguments(log, command);
    // A home of its own that does not exist yet: whatever made a cache or
    // settings folder there would show.
    const QString driverCache = scratch.filePath(QStringLiteral("driver-cache"));
    const QStringList environment { QStringLiteral("MESA_SHADER_CACHE_DIR=") + driverCache,
                                    QStringLiteral("MESA_SHADER_CACHE_DISABLE"),
                                    QStringLiteral("HOME=") + home,
                                    QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("XDG_CONFIG_HOME"),
                                    QStringLiteral("XDG_DATA_HOME"),
                                    // LeakSanitizer, in a sanitizer build, cannot work under ptrace.
                                    QStringLiteral("ASAN_OPTIONS=%1:detect_leaks=0")
                                        .arg(QString::fromLocal8Bit(qgetenv("ASAN_OPTIONS"))) };
    SaverProcess traced(arguments, desktop.display(), environment, QStringLiteral("strace"));

    // Each mode runs until its flame is drawn, then is ended as a user or
    // host would end it.
    if (mode == QLatin1String("/s")) {
        const FlamePicture picture = desktop.waitForFlame();
        QVERIFY2(picture.isFlame(), qPrintable(picture.describe()));
        const QList<quint64> windows = desktop.windowsOfClass(QStringLiteral("Tarnwick"));
        QCOMPARE(windows.size(), 1);
        QVERIFY(desktop.waitForInput(windows.first()));
        QVERIFY(desktop.key(QStringLiteral("x")));
    } else if (mode == QLatin1String("/p")) {
        QTRY_COMPARE_WITH_TIMEOUT(host.mappedChildren().size(), 1, 30000);
        const FlamePicture picture = desktop.waitForFlame(QRect(30, 30, 240, 160));
        QVERIFY2(picture.isFlame(), qPrintable(picture.describe()));
        host.destroy();
    } else {
        const QList<quint64> windows = desktop.windowsNamed(QStringLiteral("Settings"), 30000);
        QCOMPARE(windows.size(), 1);
        QVERIFY(desktop.giveFocus(windows.first()));
        QVERIFY(desktop.waitForInput(windows.first()));
        QVERIFY2(desktop.waitForChange(windows.first()), "the flame does not move");
        QVERIFY(desktop.key(QStringLiteral("Escape")));
    }
    QVERIFY2(traced.waitForExit(20000), "it did not end");
    QVERIFY2(traced.exitedNormally() && traced.exitCode() == 0, qPrintable(traced.standardError()));

    int calls = 0;
    const QStringList writes = fileChanges(log, driverCache, &calls);
    QVERIFY2(calls > 10, "strace saw nothing");
    QVERIFY2(writes.isEmpty(), qPrintable(writes.join(QLatin1Char('\n'))));
    QVERIFY(!QFile::exists(home));
}

QTEST_MAIN(tst_WritesNothing)
#include "tst_writesnothing.moc"
