// A fragment shader that does not compile, or a program that does not link:
// the view goes on repainting without the flame, and every mode of the
// program still ends as it should.

#include "desktop.h"
#include "flamepicture.h"
#include "repaintswithoutflame.h"
#include "saverprocess.h"
#include "x11host.h"

#include <QResource>
#include <QtTest>

namespace {

const QString brokenDir = QStringLiteral(TARNWICK_BROKEN_SHADERS_DIR);

QStringList warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        warnings.append(message);
}

} // namespace

class tst_BrokenShaders : public QObject
{
    Q_OBJECT

private slots:
    void keepsRepainting_data();
    void keepsRepainting();
    void programEndsNormally_data();
    void programEndsNormally();
};

void tst_BrokenShaders::keepsRepainting_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("warning");
    QTest::addRow("fragment shader does not compile") << QStringLiteral("nocompile") << QStringLiteral("compile");
    QTest::addRow("program does not link") << QStringLiteral("nolink") << QStringLiteral("link");
}

void tst_BrokenShaders::keepsRepainting()
{
    QFETCH(QString, fault);
    QFETCH(QString, warning);

    // The broken shaders take the place of the real ones.
    Q_CLEANUP_RESOURCE(shaders);
    const QString resources = brokenDir + QLatin1Char('/') + fault + QStringLiteral(".rcc");
    QVERIFY2(QResource::registerResource(resources), qPrintable(resources));
    auto restore = qScopeGuard([&] {
        QResource::unregisterResource(resources);
        Q_INIT_RESOURCE(shaders);
    });

    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const QString repaintFault = repaintsWithoutFlame();
    qInstallMessageHandler(previous);
    QVERIFY2(repaintFault.isEmpty(), qPrintable(repaintFault));
    // Qt's own diagnostics show which step failed.
    const QString log = warnings.join(QLatin1Char('\n'));
    QVERIFY2(log.contains(warning, Qt::CaseInsensitive), qPrintable(log));
}

void tst_BrokenShaders::programEndsNormally_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("mode");
    for (const QString &fault : { QStringLiteral("nocompile"), QStringLiteral("nolink") })
        for (const QString &mode : { QStringLiteral("/s"), QStringLiteral("/p"), QStringLiteral("/c") })
            QTest::addRow("%s %s", qPrintable(fault), qPrintable(mode)) << fault << mode;
}

// Full screen it ends on a key, as a preview when its host goes, as the
// settings dialog on Escape: each with exit code 0.
void tst_BrokenShaders::programEndsNormally()
{
    QFETCH(QString, fault);
    QFETCH(QString, mode);

    const Desktop desktop;
    const QString program = brokenDir + QStringLiteral("/Tarnwick-") + fault;
    X11Host host(QRect(30, 30, 240, 160));
    QStringList arguments { mode };
    if (mode == QLatin1String("/p"))
        arguments.append(host.handleText());
    SaverProcess saver(arguments, desktop.display(), {}, program);

    if (mode == QLatin1String("/p")) {
        QTRY_COMPARE_WITH_TIMEOUT(host.mappedChildren(), QList<QRect> { QRect(0, 0, 240, 160) }, 10000);
        QVERIFY(saver.keepsRunning(2000));
        host.destroy();
    } else {
        const QList<quint64> windows = desktop.windowsOf(saver.pid());
        QCOMPARE(windows.size(), 1);
        QVERIFY(saver.keepsRunning(2000));
        if (mode == QLatin1String("/s")) {
            const FlamePicture picture(desktop.grab());
            QVERIFY2(!picture.isFlame(), qPrintable(picture.describe()));
            desktop.key(QStringLiteral("x"));
        } else {
            QCOMPARE(desktop.title(windows.first()), QStringLiteral("Settings"));
            desktop.key(QStringLiteral("Escape"));
        }
    }
    QVERIFY2(saver.waitForExit(10000), "it did not end");
    QVERIFY2(saver.exitedNormally() && saver.exitCode() == 0, qPrintable(saver.standardError()));
    QVERIFY2(saver.standardError().contains(QLatin1String("QOpenGLShader")), qPrintable(saver.standardError()));
}

QTEST_MAIN(tst_BrokenShaders)
#include "tst_brokenshaders.moc"
