// The full-screen saver and the settings dialog, each left running for
// several minutes (TARNWICK_SOAK_SECONDS, 180 by default) on a display of
// its own, while their resident memory is sampled every few seconds. After
// the warm-up it must level off: a leak of a frame's worth of anything shows
// as steady growth. Frames must keep coming all the while: between any two
// samples the picture on the process's screen, read from outside, changes.

#include "desktop.h"
#include "saverprocess.h"
#include "xclient.h"
#include "xserver.h"

#include <QFile>
#include <QtTest>

#include <algorithm>

namespace {

constexpr int sampleIntervalMs = 5000;
constexpr int warmUpMs = 45000;
constexpr qint64 allowedGrowthKiB = 1024;

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

class tst_Soak : public QObject
{
    Q_OBJECT

private slots:
    void memoryLevelsOff();
};

void tst_Soak::memoryLevelsOff()
{
    const int durationMs = qEnvironmentVariableIntValue("TARNWICK_SOAK_SECONDS") > 0
                               ? qEnvironmentVariableIntValue("TARNWICK_SOAK_SECONDS") * 1000
                               : 180000;
    XServer second(QStringLiteral("Xvfb"), { QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24") });
    QVERIFY2(second.isRunning(), qPrintable(second.errors()));

    struct Run {
        const char *name;
        SaverProcess *process;
        XClient *screen;            // where its windows are, read from outside
        QList<qint64> samples;
        QImage picture = {};        // its screen at the last sample
    };
    SaverProcess saver({ QStringLiteral("/s") });
    SaverProcess settings({ QStringLiteral("/c") }, second.display());
    XClient first, other(second.display());
    QVERIFY(first.isValid() && other.isValid());
    QList<Run> runs { { "full screen", &saver, &first, {} }, { "settings", &settings, &other, {} } };

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < durationMs) {
        QThread::msleep(sampleIntervalMs);
        for (Run &run : runs) {
            QVERIFY2(run.process->isRunning(), run.name);
            const QImage picture = run.screen->grab();
            QVERIFY2(!picture.isNull() && picture != run.picture,
                     qPrintable(QStringLiteral("%1 stopped drawing").arg(QLatin1String(run.name))));
            run.picture = picture;
            if (clock.elapsed() > warmUpMs)
                run.samples.append(residentKiB(run.process->pid()));
        }
    }

    for (const Run &run : runs) {
        QStringList figures;
        for (qint64 sample : run.samples)
            figures.append(QString::number(sample));
        qInfo("%s, resident KiB every %d ms after warm-up: %s", run.name, sampleIntervalMs,
              qPrintable(figures.join(QLatin1Char(' '))));
        QVERIFY2(run.samples.size() >= 6, "too short a run to tell");
        const int third = int(run.samples.size()) / 3;
        const qint64 early = median(run.samples.mid(0, third));
        const qint64 late = median(run.samples.mid(run.samples.size() - third));
        QVERIFY2(late - early <= allowedGrowthKiB,
                 qPrintable(QStringLiteral("%1 grew from %2 KiB to %3 KiB").arg(QLatin1String(run.name)).arg(early).arg(late)));
    }

    Desktop().key(QStringLiteral("x"));
    Desktop(second.display()).key(QStringLiteral("Escape"));
    QVERIFY(saver.waitForExit(15000));
    QVERIFY(settings.waitForExit(15000));
    QCOMPARE(saver.exitCode(), 0);
    QCOMPARE(settings.exitCode(), 0);
}

QTEST_MAIN(tst_Soak)
#include "tst_soak.moc"
