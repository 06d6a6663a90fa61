// The preview's end, at whatever moment its host destroys its window: before
// the first frame, while a band is drawn, while a frame is shown, between
// frames. Each end must be a clean exit with code 0 and nothing said.

#include "randommoments.h"
#include "saverprocess.h"
#include "x11host.h"

#include <QThread>
#include <QtTest>

#include <algorithm>

namespace {

// Ends a row tries. TARNWICK_PREVIEW_ENDS asks for more, for a longer hunt.
int endsPerRow()
{
    const int asked = qEnvironmentVariableIntValue("TARNWICK_PREVIEW_ENDS");
    return asked > 0 ? asked : 30;
}

// The program under test; TARNWICK_PREVIEW_PROGRAM names another build of
// it, to see this test fail on one that does not end cleanly.
QString program()
{
    const QString other = qEnvironmentVariable("TARNWICK_PREVIEW_PROGRAM");
    return other.isEmpty() ? SaverProcess::executable() : other;
}

} // namespace

class tst_PreviewEnd : public QObject
{
    Q_OBJECT

private slots:
    void hostGoesAtAnyMoment_data();
    void hostGoesAtAnyMoment();
};

void tst_PreviewEnd::hostGoesAtAnyMoment_data()
{
    QTest::addColumn<QString>("threads");
    // llvmpipe rasterizes on threads of its own unless told otherwise, as it
    // does for users; with 0 it draws on the thread that asks.
    QTest::addRow("rasterizer threads") << QString::number(std::max(2, QThread::idealThreadCount()));
    QTest::addRow("drawing thread only") << QStringLiteral("0");
}

void tst_PreviewEnd::hostGoesAtAnyMoment()
{
    QFETCH(QString, threads);
    const QStringList environment{ QStringLiteral("LP_NUM_THREADS=") + threads };
    RandomMoments moments(20261216u + quint32(threads.toInt()));
    const int ends = endsPerRow();
    for (int end = 0; end < ends; ++end) {
        X11Host host(QRect(0, 0, 320, 240));
        QVERIFY(host.isValid());
        SaverProcess preview({ QStringLiteral("/p"), host.handleText() }, QString::fromLocal8Bit(qgetenv("DISPLAY")),
                             environment, program());
        QCOMPARE(host.waitForMappedChildren().size(), 1);
        const int moment = moments.next();
        QThread::msleep(ulong(moment));
        host.destroy();

        const QString when = QStringLiteral("end %1 of %2, %3 ms after the preview's window appeared")
                                 .arg(end + 1).arg(ends).arg(moment);
        QVERIFY2(preview.waitForExit(30000), qPrintable(QStringLiteral("the preview outlived its host: ") + when));
        QVERIFY2(preview.exitedNormally(), qPrintable(QStringLiteral("the preview crashed: ") + when));
        QVERIFY2(preview.exitCode() == 0, qPrintable(QStringLiteral("exit code %1: %2: %3")
                                                         .arg(preview.exitCode()).arg(when, preview.standardError())));
        QVERIFY2(preview.standardError().isEmpty(), qPrintable(when + QStringLiteral(": ") + preview.standardError()));
    }
}

QTEST_MAIN(tst_PreviewEnd)
#include "tst_previewend.moc"
