// The saver on a Wayland desktop, sway with two outputs: full screen
// natively and through XWayland, every output covered by the flame and a key
// ending it; an output that comes while it runs; the settings dialog; the
// preview, which Wayland cannot have; and the desktop's idle tool starting
// the saver.

#include "cpuclock.h"
#include "flamepicture.h"
#include "saverprocess.h"
#include "swaydesktop.h"
#include "waituntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What keeps the output from showing the flame alone: empty where it does.
QString notCovered(const SwayDesktop &desktop, const QString &output)
{
    const QImage picture = desktop.grab(output);
    if (picture.isNull())
        return output + QStringLiteral(": cannot be read");
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if ((line[x] | 0xff000000) == SwayDesktop::desktopColour)
                return output + QStringLiteral(": the desktop shows at %1, %2").arg(x).arg(y);
        }
    }
    const FlamePicture flame(pixels);
    return flame.isFlame() ? QString() : output + QStringLiteral(": ") + flame.describe();
}

QString notCoveredAnywhere(const SwayDesktop &desktop)
{
    const QStringList outputs = desktop.outputs();
    if (outputs.isEmpty())
        return QStringLiteral("no output");
    for (const QString &output : outputs) {
        const QString why = notCovered(desktop, output);
        if (!why.isEmpty())
            return why;
    }
    return QString();
}

} // namespace

class tst_Wayland : public QObject
{
    Q_OBJECT

private slots:
    void fullScreen_data();
    void fullScreen();
    void outputThatComes();
    void restsWhileUnseen();
    void settingsDialog();
    void previewRefused();
    void startedByTheIdleTool();
};

void tst_Wayland::fullScreen_data()
{
    QTest::addColumn<bool>("native");
    QTest::addColumn<QString>("program");
    QTest::addRow("natively") << true << SaverProcess::executable();
    QTest::addRow("through XWayland") << false << SaverProcess::executable();
    // What XWayland's windows need is X11's: a build without the layer
    // shell has it too.
    QTest::addRow("through XWayland, built without the layer shell") << false
                                                                     << QStringLiteral(TARNWICK_NO_LAYER_SHELL);
}

// Every output shows the flame and nothing of the desktop, and the first
// key hides them all and ends the saver with exit code 0.
void tst_Wayland::fullScreen()
{
    QFETCH(bool, native);
    QFETCH(QString, program);
    const SwayDesktop desktop;
    QVERIFY2(desktop.isValid(), qPrintable(desktop.errors()));
    if (!native && desktop.xwaylandDisplay().isEmpty())
        QFAIL("sway started no XWayland");
    SaverProcess saver({ QStringLiteral("/s") }, QString(),
                       native ? desktop.waylandClient() : desktop.xwaylandClient(), program);
    QString why;
    QVERIFY2(waitUntil([&] { return (why = notCoveredAnywhere(desktop)).isEmpty(); }, 60000),
             qPrintable(why + saver.standardError()));
    QVERIFY(saver.isRunning());

    QElapsedTimer sinceKey;
    sinceKey.start();
    QVERIFY(desktop.key(QStringLiteral("Escape")));
    QVERIFY2(saver.waitForExit(15000), "a key did not end the saver");
    qInfo("the saver ended %lld ms after the key was typed", sinceKey.elapsed());
    QVERIFY(saver.exitedNormally());
    QCOMPARE(saver.exitCode(), 0);
    if (native)
        QCOMPARE(saver.standardError(), QString());
}

// An output added while the saver runs gets its flame too.
void tst_Wayland::outputThatComes()
{
    const SwayDesktop desktop;
    QVERIFY2(desktop.isValid(), qPrintable(desktop.errors()));
    SaverProcess saver({ QStringLiteral("/s") }, QString(), desktop.waylandClient());
    QString why;
    QVERIFY2(waitUntil([&] { return (why = notCoveredAnywhere(desktop)).isEmpty(); }, 60000), qPrintable(why));

    bool created = false;
    desktop.swaymsg({ QStringLiteral("create_output") }, &created);
    QVERIFY(created);
    QVERIFY(waitUntil([&] { return desktop.outputs().size() == 3; }, 20000));
    QVERIFY2(waitUntil([&] { return (why = notCoveredAnywhere(desktop)).isEmpty(); }, 60000), qPrintable(why));
    QVERIFY(saver.isRunning());
    QVERIFY(desktop.key(QStringLiteral("Escape")));
    QVERIFY2(saver.waitForExit(15000), "a key did not end the saver");
    QCOMPARE(saver.exitCode(), 0);
}

// On a compositor without the layer shell the windows are Qt's full-screen
// ones, and sway hides them with their workspaces: the compositor then
// stops their frame callbacks, Qt marks them unexposed, and the saver
// rests until they are shown again.
void tst_Wayland::restsWhileUnseen()
{
    const SwayDesktop desktop;
    QVERIFY2(desktop.isValid(), qPrintable(desktop.errors()));
    SaverProcess saver({ QStringLiteral("/s") }, QString(),
                       desktop.waylandClient() << QStringLiteral("QT_WAYLAND_SHELL_INTEGRATION=xdg-shell"));
    QString why;
    QVERIFY2(waitUntil([&] { return (why = notCoveredAnywhere(desktop)).isEmpty(); }, 60000), qPrintable(why));
    const CpuClock cpu(saver.pid());
    const double seen = cpu.shareOver(2000);

    const auto showWorkspaces = [&](const QStringList &workspaces) {
        bool all = true;
        const QStringList outputs = desktop.outputs();
        for (int i = 0; i < outputs.size() && all; ++i) {
            bool ok = false;
            desktop.swaymsg({ QStringLiteral("focus output %1, workspace %2").arg(outputs.at(i), workspaces.at(i)) },
                            &ok);
            all = ok;
        }
        return all;
    };
    QVERIFY(showWorkspaces({ QStringLiteral("8"), QStringLiteral("9") }));
    QVERIFY(waitUntil([&] { return !notCoveredAnywhere(desktop).isEmpty(); }, 10000));
    // Qt marks a window unexposed only once its frame callback is late, by
    // a timeout of its own, and the frame under way is finished: the saver
    // comes to rest a moment after its windows are hidden, and stays there.
    QVERIFY2(waitUntil([&] { return cpu.shareOver(250) < 0.1 * seen; }, 10000), "the saver drew on unseen");
    const double unseen = cpu.shareOver(2000);
    QVERIFY2(unseen >= 0 && seen > 0, "the saver is gone");
    QVERIFY2(unseen < 0.1 * seen, qPrintable(QStringLiteral("seen %1, unseen %2 of a core").arg(seen).arg(unseen)));

    QVERIFY(showWorkspaces({ QStringLiteral("1"), QStringLiteral("2") }));
    QVERIFY2(waitUntil([&] { return (why = notCoveredAnywhere(desktop)).isEmpty(); }, 30000), qPrintable(why));
    const double shownAgain = cpu.shareOver(2000);
    QVERIFY2(shownAgain > 0.5 * seen,
             qPrintable(QStringLiteral("seen %1, shown again %2 of a core").arg(seen).arg(shownAgain)));
    QVERIFY(desktop.key(QStringLiteral("Escape")));
    QVERIFY2(saver.waitForExit(15000), "a key did not end the saver");
    QCOMPARE(saver.exitCode(), 0);
}

// The settings dialog opens as a window of the desktop, and Escape closes
// it with exit code 0.
void tst_Wayland::settingsDialog()
{
    const SwayDesktop desktop;
    QVERIFY2(desktop.isValid(), qPrintable(desktop.errors()));
    SaverProcess settings({}, QString(), desktop.waylandClient());
    QVERIFY2(waitUntil(
                 [&] {
                     return desktop.swaymsg({ QStringLiteral("-t"), QStringLiteral("get_tree") })
                         .contains(QLatin1String("\"Settings\""));
                 },
                 30000),
             qPrintable(settings.standardError()));
    QVERIFY(settings.isRunning());
    QVERIFY(desktop.key(QStringLiteral("Escape")));
    QVERIFY2(settings.waitForExit(15000), "Escape did not close the dialog");
    QVERIFY(settings.exitedNormally());
    QCOMPARE(settings.exitCode(), 0);
}

// No Wayland client can live in another's window: one line says so, and
// the exit code is 2.
void tst_Wayland::previewRefused()
{
    const SwayDesktop desktop(1);
    QVERIFY2(desktop.isValid(), qPrintable(desktop.errors()));
    SaverProcess preview({ QStringLiteral("/p"), QStringLiteral("12345") }, QString(), desktop.waylandClient());
    QVERIFY(preview.waitForExit(30000));
    QVERIFY(preview.exitedNormally());
    QCOMPARE(preview.exitCode(), 2);
    const QStringList lines = preview.standardError().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QLatin1String("Wayland")), qPrintable(lines.first()));
}

// swayidle, as the README sets it up, starts the saver after a second of
// idle time; a key ends it with exit code 0.
void tst_Wayland::startedByTheIdleTool()
{
    const SwayDesktop desktop;
    QVERIFY2(desktop.isValid(), qPrintable(desktop.errors()));
    QTemporaryDir scratch;
    const QString ended = scratch.filePath(QStringLiteral("ended"));
    const QString command = QStringLiteral("'%1' /s; echo $? > '%2'").arg(SaverProcess::executable(), ended);
    SaverProcess idle({ QStringLiteral("-w"), QStringLiteral("timeout"), QStringLiteral("1"), command }, QString(),
                      desktop.waylandClient(), QStringLiteral("swayidle"));
    QString why;
    QVERIFY2(waitUntil([&] { return (why = notCoveredAnywhere(desktop)).isEmpty(); }, 60000),
             qPrintable(why + idle.standardError()));
    QVERIFY(!QFile::exists(ended));
    QVERIFY(desktop.key(QStringLiteral("Escape")));
    QVERIFY2(waitUntil([&] { return QFile::exists(ended) && QFileInfo(ended).size() > 0; }, 15000),
             "a key did not end the saver");
    QFile endedFile(ended);
    QVERIFY(endedFile.open(QIODevice::ReadOnly));
    QCOMPARE(endedFile.readAll().trimmed(), QByteArray("0"));
}

QTEST_MAIN(tst_Wayland)
#include "tst_wayland.moc"
