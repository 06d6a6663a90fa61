// What `cmake --install` puts in place on Linux, and the Debian package that
// CPack makes of it.

#include "saverprocess.h"
#include "toolrun.h"
#include "x11host.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Installs the build tree once into a temporary directory and checks what arrives there, then has
// CPack make a Debian package from the same build and checks that too. initTestCase() does the
// installation and sets the prefix from which the other tests build their paths, so they cannot
// run without it. One list of expected files serves both the installed tree and the package's
// contents. The outside tools run through ToolRun, while the installed adapter is started as a
// process of its own inside a host window.
const QString buildDir = QStringLiteral(TARNWICK_BUILD_DIR);

// Five minutes, the limit given to each tool run here, quick or slow.
constexpr int packagingTimeoutMs = 300000;

// Every file a complete installation holds, below its prefix.
QStringList installedFiles()
{
    // The paths have no leading slash because they are joined both to the temporary prefix and to
    // "./usr/" in the package listing. Their first part matters as well: files in bin/ and
    // libexec/ are expected to be executable, the others not.
    QStringList files { QStringLiteral("bin/tarnwick"), QStringLiteral("libexec/xscreensaver/tarnwick"),
                        QStringLiteral("share/applications/tarnwick.desktop"),
                        QStringLiteral("share/man/man1/tarnwick.1.gz"),
                        QStringLiteral("share/doc/tarnwick/copyright"),
                        QStringLiteral("share/doc/tarnwick/changelog.gz"),
                        QStringLiteral("share/xscreensaver/config/tarnwick.xml") };
    // Both %1 marks take the same number, so 48 gives share/icons/hicolor/48x48/apps/tarnwick.png.
    for (int size : { 256, 128, 64, 48, 32, 16 })
        files.append(QStringLiteral("share/icons/hicolor/%1x%1/apps/tarnwick.png").arg(size));
    return files;
}

} // namespace

class tst_Package : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void desktopEntry();
    void manualPage();
    void installedAdapterRunsTheInstalledProgram();
    void debianPackage();

private:
    // QTemporaryDir removes its directory when the test object is destroyed, and the installation
    // and the package with it.
    QTemporaryDir scratch;
    QString prefix;
};

void tst_Package::initTestCase()
{
    QVERIFY(scratch.isValid());
    prefix = scratch.filePath(QStringLiteral("usr"));
    // The prefix given here overrides the configured one, so the system's own directories stay
    // untouched.
    const ToolRun install(QStringLiteral("cmake"),
                          { QStringLiteral("--install"), buildDir, QStringLiteral("--prefix"), prefix },
                          packagingTimeoutMs);
    QVERIFY2(install.succeeded(), qPrintable(install.text()));
}

void tst_Package::installedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    // The leading :: is needed: inside the class the plain name means the test slot, which hides
    // the function that returns the list.
    for (const QString &path : ::installedFiles())
        QTest::addRow("%s", qPrintable(path)) << path << (path.startsWith(QLatin1String("bin/"))
                                                          || path.startsWith(QLatin1String("libexec/")));
}

void tst_Package::installedFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo file(QDir(prefix).filePath(path));
    QVERIFY2(file.isFile(), qPrintable(file.filePath()));
    QVERIFY(file.size() > 0);
    // Compared both ways: a program without the executable bit fails, and so does a data file that
    // has it.
    QCOMPARE(file.isExecutable(), executable);
    if (path.endsWith(QLatin1String(".png"))) {
        // The size comes from the path: part 3, counted from 0, of
        // share/icons/hicolor/48x48/apps/tarnwick.png is 48x48, and the text before the x gives
        // 48. A picture that cannot be read has size 0x0 and fails as well.
        const int size = path.section(QLatin1Char('/'), 3, 3).section(QLatin1Char('x'), 0, 0).toInt();
        QCOMPARE(QImage(file.filePath()).size(), QSize(size, size));
    }
}

// A valid entry that opens the settings dialog, with the installed icon.
void tst_Package::desktopEntry()
{
    const QString path = QDir(prefix).filePath(QStringLiteral("share/applications/tarnwick.desktop"));
    const ToolRun validation(QStringLiteral("desktop-file-validate"), { path }, packagingTimeoutMs);
    // The validator can print a warning and still succeed, so its output has to be empty too.
    QVERIFY2(validation.succeeded() && validation.text().trimmed().isEmpty(), qPrintable(validation.text()));

    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("tarnwick"));
    QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Tarnwick"));
    QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("tarnwick"));
}

// The manual page renders without a warning and covers what it must.
void tst_Package::manualPage()
{
    const QString page = QDir(prefix).filePath(QStringLiteral("share/man/man1/tarnwick.1.gz"));
    // The fixed width and locale keep the layout and language the same on every machine, and -l
    // reads this very file instead of searching the manual path for an installed page.
    const ToolRun man(QStringLiteral("env"), { QStringLiteral("MANWIDTH=80"), QStringLiteral("LC_ALL=C.UTF-8"),
                                               QStringLiteral("man"), QStringLiteral("--warnings"),
                                               QStringLiteral("-l"), page },
                      packagingTimeoutMs);
    // Warnings go to standard error and need not change the exit code, so both are checked.
    QVERIFY2(man.succeeded() && man.errors.isEmpty(), qPrintable(man.text()));
    const QString text = QString::fromLocal8Bit(man.output);
    for (const char *section : { "NAME", "SYNOPSIS", "OPTIONS", "EXIT STATUS", "SCREEN-SAVER DAEMONS", "FILES" })
        QVERIFY2(text.contains(QLatin1String(section)), section);
    QVERIFY(text.contains(QLatin1String("--version")));
}

// The installed adapter finds the installed program beside its prefix.
void tst_Package::installedAdapterRunsTheInstalledProgram()
{
    X11Host host(QRect(20, 20, 200, 150));
    QVERIFY(host.isValid());
    SaverProcess adapter({ QStringLiteral("-window-id"), host.handleText() },
                         QString::fromLocal8Bit(qgetenv("DISPLAY")), {},
                         QDir(prefix).filePath(QStringLiteral("libexec/xscreensaver/tarnwick")));
    // The adapter's window has to fill the host, at 0,0 in the host's own coordinates, wherever
    // the host is on the screen.
    QCOMPARE(host.waitForMappedChildren(), QList<QRect> { QRect(0, 0, 200, 150) });
    QVERIFY(adapter.keepsRunning(1500));
    host.destroy();
    QVERIFY(adapter.waitForExit(5000));
    QVERIFY2(adapter.exitedNormally() && adapter.exitCode() == 0, qPrintable(adapter.standardError()));
}

// The .deb holds the installation under /usr and depends on the libraries
// the program links.
void tst_Package::debianPackage()
{
    const QString output = scratch.filePath(QStringLiteral("package"));
    const ToolRun cpack(QStringLiteral("cpack"),
                        { QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                          buildDir + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), output },
                        packagingTimeoutMs);
    QVERIFY2(cpack.succeeded(), qPrintable(cpack.text()));
    const QStringList debs = QDir(output).entryList({ QStringLiteral("*.deb") }, QDir::Files);
    // A failed comparison leaves the test here, so first() below never meets an empty list.
    QCOMPARE(debs.size(), 1);
    const QString deb = QDir(output).filePath(debs.first());

    const ToolRun contents(QStringLiteral("dpkg-deb"), { QStringLiteral("--contents"), deb }, packagingTimeoutMs);
    const QString listing = QString::fromLocal8Bit(contents.output);
    QCOMPARE(contents.exitCode, 0);
    // The leading space and the closing newline make the whole path match: bin/tarnwick is not
    // found in a longer name that merely begins with it.
    for (const QString &path : ::installedFiles())
        QVERIFY2(listing.contains(QStringLiteral(" ./usr/") + path + QLatin1Char('\n')),
                 qPrintable(path + QLatin1Char('\n') + listing));

    const ToolRun depends(QStringLiteral("dpkg-deb"), { QStringLiteral("--field"), deb, QStringLiteral("Depends") },
                          packagingTimeoutMs);
    const QString dependencies = QString::fromLocal8Bit(depends.output);
    QCOMPARE(depends.exitCode, 0);
    // Alternatives count as entries of their own: "a, b | c" gives a, b and c.
    const QStringList packages = dependencies.trimmed().split(QRegularExpression(QStringLiteral("\\s*[,|]\\s*")));
    for (const char *library : { "libqt5core5a", "libqt5gui5", "libqt5widgets5", "libopengl0", "libxcb1", "libc6", "libstdc++6" }) {
        const bool listed = std::any_of(packages.begin(), packages.end(), [&](const QString &package) {
            // Only the text before the first space is compared, which drops a version condition
            // such as "(>= ...)". The name must match in full, so a package whose name only starts
            // with libqt5gui5 does not count as that library.
            return package.section(QLatin1Char(' '), 0, 0) == QLatin1String(library);
        });
        QVERIFY2(listed, qPrintable(QLatin1String(library) + QLatin1String(" missing from ") + dependencies));
    }

    // Debian's own checks find neither an error nor a warning.
    QStringList lintianArguments { QStringLiteral("--fail-on"), QStringLiteral("error,warning"), deb };
    // Lintian objects to being run as root unless this option is given, as can happen in a
    // container. Prepending it leaves the package as the last argument.
    if (geteuid() == 0)
        lintianArguments.prepend(QStringLiteral("--allow-root"));
    const ToolRun lintian(QStringLiteral("lintian"), lintianArguments, packagingTimeoutMs);
    QVERIFY2(lintian.succeeded(), qPrintable(lintian.text()));
}

QTEST_MAIN(tst_Package)
#include "tst_package.moc"
