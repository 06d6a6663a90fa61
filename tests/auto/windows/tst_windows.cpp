// The Windows saver, Tarnwick.scr, cross-built and run under Wine on the
// test's X display: full screen, in a real Win32 host's preview window, and
// its settings dialog; and what it links.

#include "desktop.h"
#include "flamepicture.h"
#include "peresources.h"
#include "platform/vectorunit.h"
#include "saverprocess.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString saver = QStringLiteral(TARNWICK_WINDOWS_SCR);
const QString previewHost = QStringLiteral(TARNWICK_PREVIEW_HOST);
const QString laneBench = QStringLiteral(TARNWICK_LANE_BENCH);
const QString wine = QStringLiteral("wine");

} // namespace

class tst_Windows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void importsOnlySystemDlls();
    void wideRowsMoveUnaligned();
    void processorRowsAsWideAsTheProcessor();
    void fullScreen_data();
    void fullScreen();
    void previewInAWin32Host_data();
    void previewInAWin32Host();
    void settings_data();
    void settings();

private:
    QStringList wineEnvironment() const;
    QProcessEnvironment wineProcessEnvironment() const;

    QTemporaryDir prefix;
};

QStringList tst_Windows::wineEnvironment() const
{
    return { QStringLiteral("WINEPREFIX=") + prefix.path(), QStringLiteral("WINEDEBUG=-all"),
             // No offers to install Mono or Gecko.
             QStringLiteral("WINEDLLOVERRIDES=mscoree,mshtml=") };
}

QProcessEnvironment tst_Windows::wineProcessEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : wineEnvironment())
        environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    return environment;
}

// A fresh Wine prefix of the test's own.
void tst_Windows::initTestCase()
{
    QVERIFY(prefix.isValid());
    QVERIFY2(QFile::exists(saver), qPrintable(saver));
    SaverProcess boot({ QStringLiteral("--init") }, QString::fromLocal8Bit(qgetenv("DISPLAY")), wineEnvironment(),
                      QStringLiteral("wineboot"));
    QVERIFY2(boot.waitForExit(180000), "wineboot did not finish");
}

// Ends whatever is left in the prefix, the wine server included.
void tst_Windows::cleanupTestCase()
{
    SaverProcess kill({ QStringLiteral("-k") }, QString::fromLocal8Bit(qgetenv("DISPLAY")), wineEnvironment(),
                      QStringLiteral("wineserver"));
    kill.waitForExit(30000);
}

// One self-contained file: nothing but DLLs that every Windows has.
void tst_Windows::importsOnlySystemDlls()
{
    const QStringList system = {
        QStringLiteral("advapi32.dll"), QStringLiteral("dwmapi.dll"), QStringLiteral("gdi32.dll"),
        QStringLiteral("imm32.dll"), QStringLiteral("kernel32.dll"), QStringLiteral("msvcrt.dll"),
        QStringLiteral("netapi32.dll"), QStringLiteral("ole32.dll"), QStringLiteral("oleaut32.dll"),
        QStringLiteral("opengl32.dll"), QStringLiteral("shell32.dll"), QStringLiteral("user32.dll"),
        QStringLiteral("userenv.dll"), QStringLiteral("uxtheme.dll"), QStringLiteral("version.dll"),
        QStringLiteral("winmm.dll"), QStringLiteral("ws2_32.dll"), QStringLiteral("wtsapi32.dll"),
        QStringLiteral("comdlg32.dll"), QStringLiteral("shlwapi.dll"), QStringLiteral("winspool.drv"),
    };
    const PeResources executable(saver);
    const QStringList imported = executable.importedDlls();
    QVERIFY2(!imported.isEmpty(), qPrintable(executable.lastError()));
    for (const QString &dll : imported)
        QVERIFY2(system.contains(dll), qPrintable(dll + QLatin1String(" is not part of Windows")));
    QVERIFY(imported.contains(QStringLiteral("opengl32.dll")));
}

// The flame's and the scaler's rows for AVX2 are in the program, and none
// of its 256-bit moves to or from memory asks for 32-byte alignment: Windows
// aligns the stack to 16 bytes only, and such a move of a spilled register
// would fault on about half the calls.
void tst_Windows::wideRowsMoveUnaligned()
{
    const QString objdump = QStandardPaths::findExecutable(QStringLiteral("x86_64-w64-mingw32-objdump"));
    QVERIFY2(!objdump.isEmpty(), "x86_64-w64-mingw32-objdump is not installed");
    QProcess disassembler;
    disassembler.start(objdump, { QStringLiteral("-d"), QStringLiteral("--no-show-raw-insn"), saver });
    QVERIFY(disassembler.waitForFinished(120000));
    QCOMPARE(disassembler.exitCode(), 0);
    const QStringList lines = QString::fromLatin1(disassembler.readAllStandardOutput()).split(QLatin1Char('\n'));
    const QRegularExpression wide(QStringLiteral("%ymm"));
    // A memory operand is the one in parentheses.
    const QRegularExpression alignedWithMemory(QStringLiteral("\\bv(movap[sd]|movdqa(32|64)?|movnt\\w+)\\s.*\\("));
    int wideInstructions = 0;
    QStringList aligned;
    for (const QString &line : lines) {
        if (!line.contains(wide))
            continue;
        ++wideInstructions;
        if (line.contains(alignedWithMemory))
            aligned << line.trimmed();
    }
    QVERIFY2(wideInstructions > 100, qPrintable(QString::number(wideInstructions) + QLatin1String(" AVX instructions")));
    QVERIFY2(aligned.isEmpty(), qPrintable(aligned.mid(0, 10).join(QLatin1Char('\n'))));
}

// The processor's flame in the Windows build draws sixteen pixels at a time
// where the processor has AVX-512 and eight where it has AVX2, as this
// test's own build does here, and the very picture it draws four at a time.
void tst_Windows::processorRowsAsWideAsTheProcessor()
{
    QProcess bench;
    bench.setProcessEnvironment(wineProcessEnvironment());
    bench.start(wine, { laneBench, QStringLiteral("2"), QStringLiteral("200x120"), QStringLiteral("67x31") });
    auto endBench = qScopeGuard([&] {
        bench.kill();
        bench.waitForFinished();
    });
    QVERIFY2(bench.waitForFinished(120000), "lanebench did not finish");
    QCOMPARE(bench.exitStatus(), QProcess::NormalExit);
    QVERIFY2(bench.exitCode() == 0, bench.readAllStandardError().constData());
    const QStringList lines = QString::fromLocal8Bit(bench.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QRegularExpression form(QStringLiteral("^\\d+x\\d+ lanes (\\d+) .* ms, lanes 4 .* (\\d+) pixels differ\r?$"));
    const int expected = VectorUnit::hasAvx512() ? 16 : VectorUnit::hasAvx2() ? 8 : 4;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = form.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        QCOMPARE(match.captured(1).toInt(), expected);
        QCOMPARE(match.captured(2).toInt(), 0);
    }
}

void tst_Windows::fullScreen_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("driver");
    // Mesa told to offer OpenGL 1.4 without framebuffer objects, as Windows'
    // own OpenGL offers less than the shaders need. Wine's Direct3D, which
    // Qt asks about the GPU, runs on that same OpenGL and fails on it; on
    // Windows it never runs on OpenGL.
    const QStringList smallDriver { QStringLiteral("MESA_GL_VERSION_OVERRIDE=1.4"),
                                    QStringLiteral("MESA_GLSL_VERSION_OVERRIDE=110"),
                                    QStringLiteral("MESA_EXTENSION_OVERRIDE=-GL_ARB_framebuffer_object "
                                                   "-GL_EXT_framebuffer_object -GL_EXT_framebuffer_blit "
                                                   "-GL_EXT_framebuffer_multisample"),
                                    QStringLiteral("WINEDLLOVERRIDES=mscoree,mshtml,d3d9,wined3d=") };
    QTest::addRow("key press") << QStringLiteral("key") << QStringList();
    QTest::addRow("mouse button") << QStringLiteral("click") << QStringList();
    QTest::addRow("key press, OpenGL 1.4") << QStringLiteral("key") << smallDriver;
}

// The flame fills the screen, presented by the driver with no frame read
// back, or drawn on the processor where the driver cannot draw it, and the
// first key press or button ends the program with exit code 0. Wine's trace
// of the OpenGL calls, written to a file, tells the reads and the blits.
void tst_Windows::fullScreen()
{
    QFETCH(QString, input);
    QFETCH(QStringList, driver);

    const Desktop desktop;
    const QString trace = prefix.filePath(QStringLiteral("opengl-trace.txt"));
    SaverProcess program({ QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" 2>\"$OPENGL_TRACE\""), wine,
                           saver, QStringLiteral("/s") },
                         desktop.display(),
                         wineEnvironment() + driver
                             << QStringLiteral("WINEDEBUG=trace+opengl") << QStringLiteral("OPENGL_TRACE=") + trace,
                         QStringLiteral("sh"));
    const FlamePicture picture = desktop.waitForFlame();
    QVERIFY2(picture.isFlame(), qPrintable(picture.describe()));
    QVERIFY(program.isRunning());

    QVERIFY(input == QLatin1String("key") ? desktop.key(QStringLiteral("x")) : desktop.click(1));
    QVERIFY2(program.waitForExit(15000), "the saver did not end");
    QVERIFY(program.exitedNormally());
    QCOMPARE(program.exitCode(), 0);

    QFile traceFile(trace);
    QVERIFY(traceFile.open(QIODevice::ReadOnly));
    const QString calls = QString::fromLatin1(traceFile.readAll());
    if (!driver.isEmpty()) {
        QVERIFY2(calls.contains(QLatin1String(": the flame is drawn on the processor")), "no word of the processor");
        return;
    }
    // A frame read back is as large as the screen; the driver reads one
    // pixel once as the view starts.
    const QRegularExpression read(QStringLiteral("glReadPixels x \\d+, y \\d+, width (\\d+), height (\\d+)"));
    int framesRead = 0;
    for (auto match = read.globalMatch(calls); match.hasNext();) {
        const QRegularExpressionMatch call = match.next();
        framesRead += call.captured(1).toInt() * call.captured(2).toInt() > 1;
    }
    const int blits = calls.count(QLatin1String(":glBlitFramebuffer"));
    QVERIFY2(blits >= 3, qPrintable(QStringLiteral("%1 frames blitted").arg(blits)));
    QCOMPARE(framesRead, 0);
}

void tst_Windows::previewInAWin32Host_data()
{
    QTest::addColumn<int>("lifetime");
    QTest::addColumn<QString>("awareness");
    // As soon as the preview is in, and at moments drawn once at random:
    // before its first frame, while it draws, while it shows one.
    for (const int lifetime : { 0, 37, 180, 412, 655, 930, 1240, 1475 })
        QTest::addRow("host gone after %d ms", lifetime) << lifetime << QString();
    // Hosts of each DPI awareness, the control panel's own (per-monitor)
    // among them.
    for (const char *awareness : { "unaware", "system", "per-monitor" })
        QTest::addRow("%s host", awareness) << 0 << QString::fromLatin1(awareness);
}

void tst_Windows::previewInAWin32Host()
{
    QFETCH(int, lifetime);
    QFETCH(QString, awareness);
    const Desktop desktop;
    constexpr int timeoutMs = 60000;
    QProcess host;
    host.setProcessEnvironment(wineProcessEnvironment());
    QStringList hostArguments { previewHost, QStringLiteral("320"), QStringLiteral("200"),
                                QString::number(timeoutMs), QString::number(lifetime) };
    if (!awareness.isEmpty())
        hostArguments << awareness;
    host.start(wine, hostArguments);
    auto endHost = qScopeGuard([&] {
        host.kill();
        host.waitForFinished();
    });
    QElapsedTimer clock;
    clock.start();
    while (!host.canReadLine() && clock.elapsed() < 60000)
        host.waitForReadyRead(1000);
    const QString announced = QString::fromLocal8Bit(host.readLine()).trimmed();
    const QRegularExpressionMatch handle = QRegularExpression(QStringLiteral("^hwnd (\\d+)$")).match(announced);
    QVERIFY2(handle.hasMatch(), qPrintable(announced));

    SaverProcess program({ saver, QStringLiteral("/p"), handle.captured(1) }, desktop.display(), wineEnvironment(), wine);
    // The host destroys its window once the preview has appeared in it,
    // and reports its children as it does.
    QVERIFY(host.waitForFinished(timeoutMs + 30000));
    QElapsedTimer sinceHostWent;
    sinceHostWent.start();
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);
    const QString children = QString::fromLocal8Bit(host.readAllStandardOutput()).trimmed();
    qInfo("%s", qPrintable(children));
    QCOMPARE(children.section(QLatin1Char(' '), 0, 4), QStringLiteral("child 0 0 320 200"));
    // The child takes its host's awareness: a tree that mixes them breaks
    // on Windows 10 1703 and later.
    if (!awareness.isEmpty())
        QCOMPARE(children.section(QLatin1Char(' '), 5, 5), children.section(QLatin1Char(' '), 6, 6));

    QVERIFY2(program.waitForExit(10000), "the preview outlived its host window");
    qInfo("the preview ended %lld ms after its host window", sinceHostWent.elapsed());
    QVERIFY(program.exitedNormally());
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.standardError(), QString());
}

void tst_Windows::settings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("no argument") << QStringList();
    QTest::addRow("/c") << QStringList { QStringLiteral("/c") };
    QTest::addRow("/c:1234") << QStringList { QStringLiteral("/c:1234") };
}

// Every other command line opens the settings dialog; Escape closes it and
// ends the program with exit code 0.
void tst_Windows::settings()
{
    QFETCH(QStringList, arguments);

    const Desktop desktop;
    SaverProcess program(QStringList { saver } + arguments, desktop.display(), wineEnvironment(), wine);
    const QList<quint64> windows = desktop.windowsNamed(QStringLiteral("Settings"), 30000);
    QVERIFY2(windows.size() == 1, qPrintable(program.standardError()));

    // Wine keeps the focus on a window of its own; activating the dialog
    // hands the keys on to it.
    desktop.xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(windows.first()) });
    QVERIFY(desktop.key(QStringLiteral("Escape")));
    QVERIFY2(program.waitForExit(15000), "the dialog stayed open");
    QVERIFY(program.exitedNormally());
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(tst_Windows)
#include "tst_windows.moc"
