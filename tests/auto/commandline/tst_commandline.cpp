#include "desktop.h"
#include "modeletter.h"
#include "preview/qtpreview.h"
#include "saverprocess.h"
#include "toolrun.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Random text of the kinds a command line can carry: ASCII, signs, digits,
// spaces, Latin-1, other scripts, characters beyond the BMP, long runs.
QString randomText(QRandomGenerator &random)
{
    static const QString pool = QStringLiteral("/-+ sSpPcC0123456789xX:\t\u00a0\u00e9\u00ff\u0100\u0161\u0441\u4e2d\u202e");
    const int kind = random.bounded(6);
    const int length = kind == 5 ? random.bounded(1000, 20000) : random.bounded(0, 24);
    QString text;
    for (int i = 0; i < length; ++i) {
        switch (kind) {
        case 0:
            text += QChar(random.bounded(0x20, 0x7f));
            break;
        case 1:
            text += QChar(random.bounded(0x01, 0x100));
            break;
        case 2:
            text += QChar(random.bounded(0x30, 0x3a));
            break;
        case 3:
            text += QString::fromUcs4(std::array<char32_t, 1>{ char32_t(random.bounded(0x1f300, 0x1f600)) }.data(), 1);
            break;
        default:
            text += pool.at(random.bounded(pool.size()));
        }
    }
    return text;
}

// The mode rule, written out on its own: the second UTF-16 unit of the first
// argument, lower-cased, if that lies in Latin-1.
char expectedLetter(const QStringList &arguments)
{
    if (arguments.size() < 2 || arguments[1].size() < 2)
        return 0;
    const char16_t lower = arguments[1][1].toLower().unicode();
    return lower <= 0xff ? char(lower) : 0;
}

} // namespace

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void dispatchFollowsTheRule();
    void handleText_data();
    void handleText();
    void randomHandleTexts();
    void programEndsWhateverItIsGiven();
    void withoutADisplay_data();
    void withoutADisplay();

private:
    // A runtime directory with no Wayland socket in it.
    QTemporaryDir emptyRuntime;
};

void tst_CommandLine::dispatchFollowsTheRule()
{
    QRandomGenerator random(20261215);
    for (int run = 0; run < 20000; ++run) {
        QStringList arguments{ QStringLiteral("Tarnwick") };
        const int count = random.bounded(4);
        for (int i = 0; i < count; ++i)
            arguments << randomText(random);
        QCOMPARE(modeLetter(arguments), expectedLetter(arguments));
    }
}

void tst_CommandLine::handleText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("handle");

    QTest::addRow("decimal") << QStringLiteral("4194305") << qint64(4194305);
    QTest::addRow("plus sign") << QStringLiteral("+42") << qint64(42);
    QTest::addRow("negative, as a sign-extended HWND") << QStringLiteral("-42") << qint64(-42);
    QTest::addRow("largest") << QStringLiteral("9223372036854775807") << std::numeric_limits<qint64>::max();
    QTest::addRow("one beyond") << QStringLiteral("9223372036854775808") << qint64(0);
    QTest::addRow("zero") << QStringLiteral("0") << qint64(0);
    QTest::addRow("empty") << QString() << qint64(0);
    QTest::addRow("letters after digits") << QStringLiteral("12abc") << qint64(0);
    QTest::addRow("hexadecimal") << QStringLiteral("0x10") << qint64(0);
    QTest::addRow("a fraction") << QStringLiteral("12.5") << qint64(0);
    QTest::addRow("Arabic-Indic digits") << QStringLiteral("\u0661\u0662") << qint64(0);
    QTest::addRow("two numbers") << QStringLiteral("12 34") << qint64(0);
}

void tst_CommandLine::handleText()
{
    QFETCH(QString, text);
    QFETCH(qint64, handle);
    QCOMPARE(QtPreview::handleFromText(text), handle);
}

// Whatever the text, a handle comes out only of a whole decimal number, and
// it is that number.
void tst_CommandLine::randomHandleTexts()
{
    // White space around the number is allowed, Unicode's included.
    const QRegularExpression decimal(QStringLiteral("^\\s*([+-]?[0-9]+)\\s*$"),
                                     QRegularExpression::UseUnicodePropertiesOption);
    QRandomGenerator random(4711);
    for (int run = 0; run < 20000; ++run) {
        const QString text = randomText(random);
        const qint64 handle = QtPreview::handleFromText(text);
        if (handle != 0) {
            const QRegularExpressionMatch match = decimal.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            QCOMPARE(QString::number(handle), QString::number(match.captured(1).toLongLong()));
        }
    }
}

// The real program, given random command lines, opens what the rule says and
// never waits on nothing: the saver and the dialog end on a key press, the
// preview refuses what names no window.
void tst_CommandLine::programEndsWhateverItIsGiven()
{
    const Desktop desktop;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRandomGenerator random(1234);
    for (int run = 0; run < 12; ++run) {
        QStringList arguments;
        const int count = random.bounded(1, 4);
        for (int i = 0; i < count; ++i)
            arguments << randomText(random);
        // Every mode gets its turn.
        if (run % 4 == 0)
            arguments[0] = QStringLiteral("/s") + arguments[0];
        else if (run % 4 == 1)
            arguments[0] = QStringLiteral("-p") + arguments[0];
        const char letter = expectedLetter(QStringList{ QString() } + arguments);
        const QString shown = arguments.join(QLatin1Char('|')).left(60);

        // A random number could name a real window, the root's included;
        // the preview would then rightly live in it.
        if (letter == 'p' && arguments.size() > 1 && QtPreview::handleFromText(arguments[1]) != 0)
            arguments[1] += QStringLiteral("x");

        SaverProcess program(arguments);
        if (letter == 'p') {
            // Refused as unusable: a normal exit with code 2 and one line
            // of explanation, never a crash.
            QVERIFY2(program.waitForExit(20000), qPrintable(shown));
            QVERIFY2(program.exitedNormally(), qPrintable(shown + program.standardError()));
            QVERIFY2(program.exitCode() == 2, qPrintable(shown + program.standardError()));
            const QStringList lines = program.standardError().trimmed().split(QLatin1Char('\n'));
            QVERIFY2(lines.size() == 1 && lines.first().startsWith(QLatin1String("Tarnwick: ")),
                     qPrintable(shown + program.standardError()));
            continue;
        }
        const QList<quint64> windows = desktop.windowsOf(program.pid());
        QVERIFY2(windows.size() == 1, qPrintable(shown));
        if (letter == 's') {
            QTRY_COMPARE_WITH_TIMEOUT(desktop.geometry(windows.first()), screen, 5000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(desktop.title(windows.first()), QStringLiteral("Settings"), 5000);
            QVERIFY(desktop.giveFocus(windows.first()));
        }
        QVERIFY2(desktop.waitForInput(windows.first()), qPrintable(shown));
        QVERIFY(desktop.key(QStringLiteral("Escape")));
        QVERIFY2(program.waitForExit(15000), qPrintable(shown));
        QCOMPARE(program.exitCode(), 0);
    }
}

void tst_CommandLine::withoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");   // as env takes it
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");      // the start of standard output
    QTest::addColumn<QString>("error");       // all of standard error

    const QStringList noDisplay { QStringLiteral("-u"), QStringLiteral("DISPLAY") };
    const QString help = QStringLiteral("Usage: tarnwick [/s | /p <window> | /c]\n");
    QTest::addRow("--help") << QStringList{ QStringLiteral("--help") } << noDisplay << 0 << help << QString();
    QTest::addRow("--help and more") << QStringList{ QStringLiteral("--help"), QStringLiteral("/s") } << noDisplay
                                     << 0 << help << QString();
    QTest::addRow("--version") << QStringList{ QStringLiteral("--version") } << noDisplay << 0
                               << QStringLiteral("tarnwick 0.0.0.0\n") << QString();
    const QString unset = QStringLiteral("tarnwick: no display could be opened (DISPLAY is not set)\n");
    QTest::addRow("saver, DISPLAY not set") << QStringList{ QStringLiteral("/s") } << noDisplay << 1 << QString()
                                            << unset;
    QTest::addRow("settings, DISPLAY not set") << QStringList() << noDisplay << 1 << QString() << unset;
    // A display with no server: neither its socket nor its lock file is
    // there.
    int number = 97;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
           || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
        ++number;
    const QString noServer = QStringLiteral(":%1").arg(number);
    QTest::addRow("preview, no such display")
        << QStringList{ QStringLiteral("/p"), QStringLiteral("4194305") }
        << QStringList { QStringLiteral("DISPLAY=") + noServer } << 1 << QString()
        << QStringLiteral("tarnwick: no display could be opened (DISPLAY=%1)\n").arg(noServer);
    // Natively on Wayland with no compositor: swayidle can outlive its
    // compositor, and a session's script can start the saver too early.
    // Unset, the socket is wayland-0 in the runtime directory: an empty one.
    // (env takes its options before the variables it sets.)
    const QStringList onWayland { QStringLiteral("-u"), QStringLiteral("DISPLAY"),
                                  QStringLiteral("QT_QPA_PLATFORM=wayland") };
    QTest::addRow("saver, no compositor, WAYLAND_DISPLAY not set")
        << QStringList{ QStringLiteral("/s") }
        << QStringList { QStringLiteral("-u"), QStringLiteral("WAYLAND_DISPLAY") } + onWayland
               + QStringList { QStringLiteral("XDG_RUNTIME_DIR=") + emptyRuntime.path() }
        << 1 << QString()
        << QStringLiteral("tarnwick: no Wayland compositor could be reached (WAYLAND_DISPLAY is not set)\n");
    const QString noSocket = emptyRuntime.filePath(QStringLiteral("wayland-97"));
    QTest::addRow("settings, no compositor at WAYLAND_DISPLAY")
        << QStringList() << onWayland + QStringList { QStringLiteral("WAYLAND_DISPLAY=") + noSocket } << 1
        << QString()
        << QStringLiteral("tarnwick: no Wayland compositor could be reached (WAYLAND_DISPLAY=%1)\n").arg(noSocket);
}

// The conventional options answer on standard output without a display;
// without a display every mode says so in one line and ends with 1.
void tst_CommandLine::withoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, error);

    const ToolRun program(QStringLiteral("env"),
                          environment + QStringList { SaverProcess::executable() } + arguments, 30000);
    QCOMPARE(program.exitCode, exitCode);
    QVERIFY2(QString::fromLocal8Bit(program.output).startsWith(output), program.output.constData());
    if (output.isEmpty())
        QVERIFY(program.output.isEmpty());
    QCOMPARE(program.errors, error);
}

QTEST_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
