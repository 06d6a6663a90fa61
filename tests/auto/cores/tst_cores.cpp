// The saver's threads for the cores it may use: drawing the flame on the
// processor and scaling its frames up, each shares its work among a pool of
// one thread for each core the process may run on beside the one that
// shares the work out. In a container, a cpuset or under taskset that is
// fewer than the machine has, and a thread for a core the process cannot
// use only waits for the others.

#include "desktop.h"
#include "saverprocess.h"
#include "waituntil.h"
#include "xclient.h"
#include "xserver.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QtTest>

namespace {

// The threads of the process that Qt's pools started.
int pooledThreads(qint64 pid)
{
    int pooled = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Thread (pooled)")
            ++pooled;
    }
    return pooled;
}

} // namespace

class tst_Cores : public QObject
{
    Q_OBJECT

private slots:
    void poolsFitTheAffinity_data();
    void poolsFitTheAffinity();
};

void tst_Cores::poolsFitTheAffinity_data()
{
    QTest::addColumn<QString>("cores");     // as taskset takes them
    QTest::addColumn<int>("usable");

    QTest::addRow("one core") << QStringLiteral("0") << 1;
    QTest::addRow("two cores") << QStringLiteral("0,1") << 2;
    QTest::addRow("three cores") << QStringLiteral("0-2") << 3;
}

// The flame is drawn on the processor (the driver offers too little) and
// drawn smaller than the screen, so both pools work from the first frame.
// Once the flame is on the screen, the pools hold a thread, and at most one
// a pool for each usable core beside the first.
void tst_Cores::poolsFitTheAffinity()
{
    QFETCH(QString, cores);
    QFETCH(int, usable);
    if (QThread::idealThreadCount() < usable)
        QSKIP("the machine has fewer cores");

    const XServer xvfb(QStringLiteral("Xvfb"), XServer::xvfbScreens({ QStringLiteral("1280x720x24") }));
    QVERIFY2(xvfb.isRunning(), "Xvfb did not start");
    const Desktop desktop(xvfb.display());
    const XClient screen(xvfb.display());
    const QStringList openGL14 { QStringLiteral("MESA_GL_VERSION_OVERRIDE=1.4"),
                                 QStringLiteral("MESA_GLSL_VERSION_OVERRIDE=110"),
                                 QStringLiteral("MESA_EXTENSION_OVERRIDE=-GL_ARB_framebuffer_object "
                                                "-GL_EXT_framebuffer_object -GL_EXT_framebuffer_blit "
                                                "-GL_EXT_framebuffer_multisample") };
    SaverProcess saver({ QStringLiteral("-c"), cores, SaverProcess::executable(), QStringLiteral("/s") },
                       xvfb.display(), openGL14, QStringLiteral("taskset"));
    QCOMPARE(desktop.windowsOf(saver.pid()).size(), 1);
    QVERIFY2(waitUntil([&] { return screen.flameShown(QRect(0, 0, 1280, 720)); }, 60000),
             qPrintable(saver.standardError()));

    const int pooled = pooledThreads(saver.pid());
    QVERIFY2(pooled >= 1, "no pool ran");
    QVERIFY2(pooled <= 2 * std::max(usable - 1, 1), qPrintable(QStringLiteral("%1 pooled threads").arg(pooled)));

    QVERIFY(desktop.key(QStringLiteral("Escape")));
    QVERIFY2(saver.waitForExit(15000), "it did not end");
    QCOMPARE(saver.exitCode(), 0);
}

QTEST_MAIN(tst_Cores)
#include "tst_cores.moc"
