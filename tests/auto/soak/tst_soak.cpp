// The full-screen saver (with the driver, and on the processor) and the
// settings dialog, each left running for
// several minutes (TARNWICK_SOAK_SECONDS, 180 by default) on a display of
// its own, while their resident memory is sampled every few seconds. After
// the warm-up it must level off: a leak of a frame's worth of anything shows
// as steady growth. A frame budget that draws at a size it has not drawn at
// before makes buffers of that size once, which a finite number of sizes
// bounds: what came with such a size does not count as growth, up to what
// that size's buffers take, and no more. Frames must
// keep coming all the while: between any two samples the picture on the
// process's screen, read from outside, changes.

#include "desktop.h"
#include "median.h"
#include "saverprocess.h"
#include "xclient.h"
#include "xserver.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <algorithm>

namespace {

constexpr int sampleIntervalMs = 5000;
constexpr int warmUpMs = 45000;
constexpr qint64 allowedGrowthKiB = 1024;
// llvmpipe, where it draws, replaces a scene of its own now and then,
// whenever in the run that happens: a scene's tile bins take a megabyte
// (posix_memalign of 1,048,624 bytes, mapped whole), and the new one can be
// drawn over more of them than the old one was, 1,028 KiB more resident.
// A process that draws with it is allowed that much more.
constexpr qint64 llvmpipeSceneKiB = 1028;
// What frames drawn at a new size take once, at the most: four buffers of
// that size (where the frame is drawn, read and scaled from, and the
// driver's own copies), four bytes a pixel. Growth beyond it with a new
// size is growth all the same.
constexpr qint64 newSizeBytesAPixel = 4 * 4;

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

// The sizes the process has drawn frames at so far, as its budget tells.
QSet<QString> drawnSizes(const QString &told)
{
    static const QRegularExpression line(QStringLiteral("frames drawn at (\\d+x\\d+)"));
    QSet<QString> sizes;
    for (auto match = line.globalMatch(told); match.hasNext();)
        sizes.insert(match.next().captured(1));
    return sizes;
}

// The pixels of a size told as WxH.
qint64 pixels(const QString &size)
{
    return size.section(QLatin1Char('x'), 0, 0).toLongLong() * size.section(QLatin1Char('x'), 1, 1).toLongLong();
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
    XServer thirdServer(QStringLiteral("Xvfb"), { QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24") });
    QVERIFY2(thirdServer.isRunning(), qPrintable(thirdServer.errors()));

    struct Run {
        const char *name;
        SaverProcess *process;
        XClient *screen;            // where its windows are, read from outside
        QList<qint64> samples;
        QImage picture = {};        // its screen at the last sample
        qint64 allowedKiB;
        // What the budget's new sizes since the sample before may take, in
        // KiB: 0 where it drew at none.
        QList<qint64> newSizeKiB = {};
        QSet<QString> sizesSeen = {};
    };
    const QStringList budgetTold { QStringLiteral("QT_LOGGING_RULES=tarnwick.budget.debug=true") };
    // With the driver, as on a GPU; and on the processor, as the program
    // chooses on llvmpipe.
    SaverProcess saver({ QStringLiteral("/s") }, QString::fromLocal8Bit(qgetenv("DISPLAY")),
                       budgetTold + QStringList{ QStringLiteral("TARNWICK_DRAWING=driver") });
    SaverProcess settings({ QStringLiteral("/c") }, second.display(),
                          budgetTold + QStringList{ QStringLiteral("TARNWICK_DRAWING=driver") });
    SaverProcess onProcessor({ QStringLiteral("/s") }, thirdServer.display(),
                             budgetTold + QStringList{ QStringLiteral("TARNWICK_DRAWING=processor") });
    XClient first, other(second.display()), last(thirdServer.display());
    QVERIFY(first.isValid() && other.isValid() && last.isValid());
    const qint64 withDriver = allowedGrowthKiB + llvmpipeSceneKiB;
    QList<Run> runs { { "full screen", &saver, &first, {}, {}, withDriver },
                      { "settings", &settings, &other, {}, {}, withDriver },
                      { "full screen on the processor", &onProcessor, &last, {}, {}, allowedGrowthKiB } };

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
            QCoreApplication::processEvents();
            const QSet<QString> sizes = drawnSizes(run.process->standardError());
            qint64 newSizeKiB = 0;
            for (const QString &size : sizes - run.sizesSeen)
                newSizeKiB += pixels(size) * newSizeBytesAPixel / 1024;
            run.sizesSeen = sizes;
            if (clock.elapsed() > warmUpMs) {
                run.samples.append(residentKiB(run.process->pid()));
                run.newSizeKiB.append(newSizeKiB);
            }
        }
    }

    for (const Run &run : runs) {
        QStringList figures;
        for (int i = 0; i < run.samples.size(); ++i)
            figures.append(QString::number(run.samples.at(i))
                           + (run.newSizeKiB.at(i) > 0 ? QStringLiteral("*") : QString()));
        qInfo("%s, frames drawn at %d sizes; resident KiB every %d ms after warm-up (* where frames came at a new "
              "size): %s",
              run.name, int(run.sizesSeen.size()), sampleIntervalMs, qPrintable(figures.join(QLatin1Char(' '))));
        QVERIFY2(run.samples.size() >= 6, "too short a run to tell");
        // Each sample minus what came with new sizes before it, as far as
        // their buffers go.
        QList<qint64> grown;
        qint64 withNewSizes = 0;
        for (int i = 0; i < run.samples.size(); ++i) {
            if (i > 0)
                withNewSizes += std::clamp(run.samples.at(i) - run.samples.at(i - 1), qint64(0), run.newSizeKiB.at(i));
            grown.append(run.samples.at(i) - withNewSizes);
        }
        const int third = int(grown.size()) / 3;
        const qint64 early = median(grown.mid(0, third));
        const qint64 late = median(grown.mid(grown.size() - third));
        QVERIFY2(late - early <= run.allowedKiB,
                 qPrintable(QStringLiteral("%1 grew from %2 KiB to %3 KiB, beside %4 KiB with new sizes")
                                .arg(QLatin1String(run.name))
                                .arg(early)
                                .arg(late)
                                .arg(withNewSizes)));
    }

    Desktop().key(QStringLiteral("x"));
    Desktop(second.display()).key(QStringLiteral("Escape"));
    Desktop(thirdServer.display()).key(QStringLiteral("x"));
    QVERIFY(saver.waitForExit(15000));
    QVERIFY(settings.waitForExit(15000));
    QVERIFY(onProcessor.waitForExit(15000));
    QCOMPARE(saver.exitCode(), 0);
    QCOMPARE(settings.exitCode(), 0);
    QCOMPARE(onProcessor.exitCode(), 0);
}

QTEST_MAIN(tst_Soak)
#include "tst_soak.moc"
