// The adapter through which the X screen-saver daemons run Tarnwick, and a
// real xscreensaver daemon running it.

#include "desktop.h"
#include "flamepicture.h"
#include "saverprocess.h"
#include "toolrun.h"
#include "waituntil.h"
#include "x11host.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>

#include <pwd.h>
#include <unistd.h>

namespace {

// The flag changes the prefix alone; the digits stay lower case. An id of 4194305 gives 0x400001,
// or 0X400001 with upper set.
QString hex(quint64 id, bool upper = false)
{
    return (upper ? QStringLiteral("0X") : QStringLiteral("0x")) + QString::number(id, 16);
}

// The processes whose command line starts with this program.
QList<qint64> processesOf(const QString &program)
{
    QList<qint64> found;
    // A snapshot: a process may end before its cmdline is opened, and then the open fails and it
    // is passed over.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        // Tells the process folders from the rest of /proc: "4242" converts, "self" does not.
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // The arguments in cmdline are separated by zero bytes, so the first part is the name the
        // program was started under. The comparison is exact, so the caller must pass that same
        // path. A process that has ended but was not yet reaped has an empty cmdline and does not
        // count.
        if (number && cmdline.open(QIODevice::ReadOnly)
            && QString::fromLocal8Bit(cmdline.readAll().split('\0').value(0)) == program)
            found.append(pid);
    }
    return found;
}

// The processes of the program that another of them did not start: a
// saver's own fork, before it becomes the program it runs (D-Bus starts
// its daemon so, walking the whole PATH where there is none), is no saver
// of its own.
QList<qint64> saversOf(const QString &program)
{
    // Parents are looked up in this same list, so both sides of the comparison come from one
    // snapshot.
    const QList<qint64> processes = processesOf(program);
    QList<qint64> savers;
    for (const qint64 pid : processes) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // After the command's name in parentheses: the state, then the parent.
        const QByteArray line = stat.readAll();
        // The name may itself hold spaces or parentheses, so the split starts after the last
        // closing one. From "4242 (tarnwick) S 4200 ..." the +2 steps over ") ", leaving "S",
        // "4200" and so on, and entry 1 is the parent, 4200. A line cut short gives 0, which is
        // the id of no listed process.
        const qint64 parent = line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
        // With 500 started by 400, and 501 by 500, the list holds 500 and 501, and 500 alone is
        // kept.
        if (!processes.contains(parent))
            savers.append(pid);
    }
    return savers;
}

// The exit code of a short command, -1 when it did not end normally.
int runCommand(const QString &program, const QStringList &arguments)
{
    return ToolRun(program, arguments, 20000).exitCode;
}

// A file that only an evaluated id would create.
QString sentinel()
{
    // The process id keeps test runs side by side apart, and stays the same within one run, so the
    // path written into the rows is the one adapterRefuses() checks.
    return QDir::temp().filePath(QStringLiteral("tarnwick-adapter-%1").arg(QCoreApplication::applicationPid()));
}

} // namespace

// Two table-driven tests start the adapter directly, one with ids it must refuse and one with the
// id of a window the test owns; the last test goes through the daemon, with copies of the program
// and adapter. They need an X display in DISPLAY, which they hand on to what they start.
class tst_XScreenSaver : public QObject
{
    Q_OBJECT

private slots:
    void adapterRefuses_data();
    void adapterRefuses();
    void adapterRunsThePreview_data();
    void adapterRunsThePreview();
    void xscreensaverDaemon();
};

void tst_XScreenSaver::adapterRefuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("window");     // XSCREENSAVER_WINDOW; null: unset
    QTest::addColumn<QString>("complaint");

    // Default-constructed, hence null: adapterRefuses() tests isNull() to tell a variable that is
    // not set from one set to an empty text.
    const QString unset;
    auto id = [](const char *text) { return QStringList { QStringLiteral("-window-id"), QString::fromUtf8(text) }; };
    QTest::addRow("nothing at all") << QStringList() << unset << "no window";
    QTest::addRow("-root without the variable") << QStringList { QStringLiteral("-root") } << unset
                                                << "-root needs XSCREENSAVER_WINDOW";
    QTest::addRow("-window-id without an id") << QStringList { QStringLiteral("-window-id") } << unset
                                              << "-window-id needs a window id";
    QTest::addRow("unknown option") << QStringList { QStringLiteral("-fps") } << unset << "unknown option: -fps";
    QTest::addRow("empty id") << id("") << unset << "not a window id";
    QTest::addRow("bare 0x") << id("0x") << unset << "not a window id";
    QTest::addRow("not hexadecimal") << id("0x12g4") << unset << "not a window id";
    // Eight hexadecimal digits already fill 32 bits; a ninth makes 36.
    QTest::addRow("nine hexadecimal digits") << id("0x123456789") << unset << "not a window id";
    QTest::addRow("zero") << id("0") << unset << "not a window id";
    QTest::addRow("hexadecimal zero") << id("0x00") << unset << "not a window id";
    QTest::addRow("negative") << id("-42") << unset << "not a window id";
    QTest::addRow("sign") << id("+42") << unset << "not a window id";
    // This is 2 to the power 32, one more than the largest 32-bit number, 4294967295.
    QTest::addRow("past 32 bits") << id("4294967296") << unset << "not a window id";
    // The value would be 42, well in range: the length is what is refused. Ten decimal digits are
    // enough for any 32-bit number.
    QTest::addRow("eleven digits") << id("00000000042") << unset << "not a window id";
    QTest::addRow("space") << id("42 ") << unset << "not a window id";
    // These are digits to Unicode but not ASCII ones, so a check that goes by the locale's idea of
    // a digit could let them through.
    QTest::addRow("full-width digits") << id("４２") << unset << "not a window id";
    QTest::addRow("variable not a number") << QStringList { QStringLiteral("--root") } << QStringLiteral("root")
                                           << "not a window id";
    QTest::addRow("variable empty") << QStringList() << QStringLiteral("") << "not a window id";
    // Shell syntax stays text.
    const QString touch = QStringLiteral("touch ") + sentinel();
    QTest::addRow("command substitution") << QStringList { QStringLiteral("-window-id"), QStringLiteral("$(%1)").arg(touch) }
                                          << unset << "not a window id";
    QTest::addRow("backquotes in the variable") << QStringList { QStringLiteral("-root") }
                                                << QStringLiteral("0x1`%1`").arg(touch) << "not a window id";
    // Shell arithmetic expands an array's subscript, so merely comparing this text as a number
    // could run the touch.
    QTest::addRow("arithmetic in the variable") << QStringList() << QStringLiteral("0x1+x[$(%1)]").arg(touch)
                                                << "not a window id";
    QTest::addRow("command after the id") << QStringList { QStringLiteral("-window-id"), QStringLiteral("12;") + touch }
                                          << unset << "not a window id";
}

// A malformed id is refused with one line on standard error and exit code 2;
// the program is never started, and nothing in the id is ever evaluated.
void tst_XScreenSaver::adapterRefuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, window);
    QFETCH(QString, complaint);
    // A file left from before would fail the last check without this row having made it.
    QFile::remove(sentinel());

    QStringList environment { window.isNull() ? QStringLiteral("XSCREENSAVER_WINDOW")
                                              : QStringLiteral("XSCREENSAVER_WINDOW=") + window };
    SaverProcess adapter(arguments, QString::fromLocal8Bit(qgetenv("DISPLAY")), environment, SaverProcess::adapter());
    QVERIFY(adapter.waitForExit(10000));
    QVERIFY(adapter.exitedNormally());
    QCOMPARE(adapter.exitCode(), 2);
    const QStringList lines = adapter.standardError().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Empty parts were dropped, so the newline that ends the message does not count as a second
    // line.
    QCOMPARE(lines.size(), 1);
    // The complaint is a prefix: the message may go on after it, for instance with the text it
    // refuses.
    QVERIFY2(lines.first().startsWith(QLatin1String("tarnwick: ") + complaint), qPrintable(lines.first()));
    QVERIFY(!QFile::exists(sentinel()));
}

// The host window does not exist yet when the rows are built, so they hold the words hex, HEX and
// decimal, which the test replaces with the id once it has one.
void tst_XScreenSaver::adapterRunsThePreview_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("window");     // XSCREENSAVER_WINDOW, with %1 the host's id; null: unset

    QTest::addRow("-root, hexadecimal variable") << QStringList { QStringLiteral("-root") } << QStringLiteral("hex");
    QTest::addRow("--root, 0X variable") << QStringList { QStringLiteral("--root") } << QStringLiteral("HEX");
    QTest::addRow("variable alone") << QStringList() << QStringLiteral("hex");
    QTest::addRow("-window-id hexadecimal") << QStringList { QStringLiteral("-window-id"), QStringLiteral("hex") } << QString();
    QTest::addRow("--window-id decimal") << QStringList { QStringLiteral("--window-id"), QStringLiteral("decimal") } << QString();
    // The variable names window 1, which is not the host, so a child appears in the host only if
    // the option wins.
    QTest::addRow("-window-id over the variable")
        << QStringList { QStringLiteral("-root"), QStringLiteral("-window-id"), QStringLiteral("decimal") } << QStringLiteral("1");
}

// Each way the daemons name a window puts the flame into that window, and
// the program ends with exit code 0 when the window goes.
void tst_XScreenSaver::adapterRunsThePreview()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, window);

    X11Host host(QRect(40, 30, 320, 200));
    QVERIFY(host.isValid());
    auto spell = [&](const QString &form) {
        if (form == QLatin1String("hex"))
            return hex(host.id());
        if (form == QLatin1String("HEX"))
            return hex(host.id(), true);
        if (form == QLatin1String("decimal"))
            return host.handleText();
        // Anything else, such as "-root" or the "1" of the last row, passes unchanged.
        return form;
    };
    for (QString &argument : arguments)
        argument = spell(argument);
    const QStringList environment { window.isNull() ? QStringLiteral("XSCREENSAVER_WINDOW")
                                                    : QStringLiteral("XSCREENSAVER_WINDOW=") + spell(window) };

    SaverProcess adapter(arguments, QString::fromLocal8Bit(qgetenv("DISPLAY")), environment, SaverProcess::adapter());
    const QList<QRect> children = host.waitForMappedChildren();
    QVERIFY2(children.size() == 1, qPrintable(adapter.standardError()));
    // The child's place is relative to the host: it starts at 0,0 whatever the host's own 40,30,
    // and covers its full 320 by 200.
    QCOMPARE(children.first(), QRect(0, 0, 320, 200));
    // Must come before the host is destroyed: it shows that the exit below follows from the
    // window's going and was not under way already.
    QVERIFY(adapter.keepsRunning(1500));
    host.destroy();
    QVERIFY(adapter.waitForExit(5000));
    QVERIFY(adapter.exitedNormally());
    QCOMPARE(adapter.exitCode(), 0);
}

// The real daemon, configured to run the adapter, started as an ordinary
// user (it will not run savers as root): -activate brings up the flame on
// its window, -deactivate ends the program, and none is left behind.
void tst_XScreenSaver::xscreensaverDaemon()
{
    const QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    // The program and the adapter, where another user can run them.
    QTemporaryDir bin(QDir::temp().filePath(QStringLiteral("tarnwick-bin-XXXXXX")));
    QTemporaryDir home(QDir::temp().filePath(QStringLiteral("tarnwick-home-XXXXXX")));
    QVERIFY(bin.isValid() && home.isValid());
    // The folder's name is unique, so looking for this path finds this test's savers and no other
    // Tarnwick, which matters most where the cleanup kills what it finds.
    const QString program = bin.filePath(QStringLiteral("tarnwick"));
    const QString adapter = bin.filePath(QStringLiteral("tarnwick-xscreensaver"));
    QVERIFY(QFile::copy(SaverProcess::executable(), program));
    QVERIFY(QFile::copy(SaverProcess::adapter(), adapter));
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // QTemporaryDir opens its folder to the owner alone; without this, another user could not
    // reach the copies inside.
    QVERIFY(QFile::setPermissions(bin.path(), everyone));

    QFile settings(home.filePath(QStringLiteral(".xscreensaver")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    // One program in the list, picked by "mode: one" and "selected: 0". The hour's timeout keeps
    // idleness from starting it during the test, and without lock or fades, deactivating needs no
    // password and waits for no effect.
    settings.write(QStringLiteral("timeout: 1:00:00\nlock: False\nfade: False\nunfade: False\nsplash: False\n"
                                  "dpmsEnabled: False\ngrabDesktopImages: False\nmode: one\nselected: 0\n"
                                  "programs: %1 --root\n").arg(adapter).toLocal8Bit());
    settings.close();
    QDir(home.path()).mkdir(QStringLiteral("runtime"));
    // A runtime directory is expected to belong to its user and be closed to others; Qt checks for
    // this.
    QVERIFY(QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // As root, run the daemon as nobody, with access to this display.
    QStringList command { QStringLiteral("env"), QStringLiteral("HOME=") + home.path(), QStringLiteral("DISPLAY=") + display,
                          QStringLiteral("XDG_RUNTIME_DIR=") + home.filePath(QStringLiteral("runtime")),
                          QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("LC_ALL=C.UTF-8"),
                          QStringLiteral("xscreensaver"), QStringLiteral("-no-splash") };
    if (geteuid() == 0) {
        const passwd *nobody = getpwnam("nobody");
        QVERIFY(nobody);
        // Done after the settings are written and the folder is made, as both belong to root until
        // then. The bin folder needs no new owner, since it is only read and run from.
        for (const QString &path : { home.path(), settings.fileName(), home.filePath(QStringLiteral("runtime")) })
            QCOMPARE(chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        // The X server grants access to the local user by name, so nobody needs no authority file.
        QCOMPARE(runCommand(QStringLiteral("xhost"), { QStringLiteral("+SI:localuser:nobody") }), 0);
        command = QStringList { QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--") } + command;
        command.prepend(QStringLiteral("runuser"));
    }
    QProcess daemon;
    daemon.setProcessChannelMode(QProcess::ForwardedChannels);
    // The list is passed by reference, so start() reads it with its first entry already taken,
    // whichever argument is evaluated first.
    daemon.start(command.takeFirst(), command);
    QVERIFY2(daemon.waitForStarted(), qPrintable(daemon.errorString()));
    // Runs on every return from here on, including those of a failed check. It is declared after
    // the daemon and the temporary folders, so it runs before they are destroyed. The daemon is
    // asked to exit, killed after 5 seconds if it has not, and then any program still running is
    // killed, as killing the daemon need not end its savers.
    auto stopDaemon = qScopeGuard([&] {
        runCommand(QStringLiteral("xscreensaver-command"), { QStringLiteral("-exit") });
        if (!daemon.waitForFinished(5000)) {
            daemon.kill();
            daemon.waitForFinished();
        }
        for (qint64 pid : processesOf(program))
            ::kill(pid_t(pid), SIGKILL);
    });

    const QString control = QStringLiteral("xscreensaver-command");
    // The daemon needs time to start after its process exists; -time succeeds once it answers, and
    // until then -activate would find nobody to obey it.
    QVERIFY2(waitUntil([&] { return runCommand(control, { QStringLiteral("-time") }) == 0; }, 20000),
             "the daemon did not come up");
    QCOMPARE(runCommand(control, { QStringLiteral("-activate") }), 0);
    QList<qint64> savers;
    // The assignment keeps the list that ended the wait, so the count below is of that same
    // moment.
    QVERIFY2(waitUntil([&] { return !(savers = saversOf(program)).isEmpty(); }, 20000),
             "the daemon started no Tarnwick");
    QCOMPARE(savers.size(), 1);

    const FlamePicture picture = Desktop().waitForFlame();
    QVERIFY2(picture.isFlame(), qPrintable(picture.describe()));

    QElapsedTimer clock;
    // Started before the command, so the time reported includes the command's own run and the
    // polling: it is an upper bound.
    clock.start();
    QCOMPARE(runCommand(control, { QStringLiteral("-deactivate") }), 0);
    // Stricter than saversOf(): a fork still bearing the program's name counts as left behind too.
    QVERIFY2(waitUntil([&] { return processesOf(program).isEmpty(); }, 5000), "Tarnwick outlived -deactivate");
    qInfo("Tarnwick ended %lld ms after -deactivate", clock.elapsed());
}

QTEST_MAIN(tst_XScreenSaver)
#include "tst_xscreensaver.moc"
