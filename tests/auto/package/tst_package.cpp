// What `cmake --install` puts in place on Linux, and the Debian package that
// CPack makes of it.

#include "saverprocess.h"
#include "x11host.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString buildDir = QStringLiteral(TARNWICK_BUILD_DIR);

struct Result {
    int exitCode = -1;
    QString output;
};

Result run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Result result;
    if (process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    else
        process.kill();
    process.waitForFinished();
    result.output = QString::fromLocal8Bit(process.readAll());
    if (process.error() != QProcess::UnknownError)
        result.output += process.errorString();
    return result;
}

// Every file a complete installation holds, below its prefix.
QStringList installedFiles()
{
    QStringList files { QStringLiteral("bin/Tarnwick"), QStringLiteral("libexec/xscreensaver/tarnwick"),
                        QStringLiteral("share/applications/tarnwick.desktop"),
                        QStringLiteral("share/xscreensaver/config/tarnwick.xml") };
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
    void installedAdapterRunsTheInstalledProgram();
    void debianPackage();

private:
    QTemporaryDir scratch;
    QString prefix;
};

void tst_Package::initTestCase()
{
    QVERIFY(scratch.isValid());
    prefix = scratch.filePath(QStringLiteral("usr"));
    const Result install = run(QStringLiteral("cmake"), { QStringLiteral("--install"), buildDir,
                                                          QStringLiteral("--prefix"), prefix });
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));
}

void tst_Package::installedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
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
    QCOMPARE(file.isExecutable(), executable);
    if (path.endsWith(QLatin1String(".png"))) {
        const int size = path.section(QLatin1Char('/'), 3, 3).section(QLatin1Char('x'), 0, 0).toInt();
        QCOMPARE(QImage(file.filePath()).size(), QSize(size, size));
    }
}

// A valid entry that opens the settings dialog, with the installed icon.
void tst_Package::desktopEntry()
{
    const QString path = QDir(prefix).filePath(QStringLiteral("share/applications/tarnwick.desktop"));
    const Result validation = run(QStringLiteral("desktop-file-validate"), { path });
    QVERIFY2(validation.exitCode == 0 && validation.output.trimmed().isEmpty(), qPrintable(validation.output));

    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("Tarnwick"));
    QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Tarnwick"));
    QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("tarnwick"));
}

// The installed adapter finds the installed program beside its prefix.
void tst_Package::installedAdapterRunsTheInstalledProgram()
{
    X11Host host(QRect(20, 20, 200, 150));
    QVERIFY(host.isValid());
    SaverProcess adapter({ QStringLiteral("-window-id"), host.handleText() },
                         QString::fromLocal8Bit(qgetenv("DISPLAY")), {},
                         QDir(prefix).filePath(QStringLiteral("libexec/xscreensaver/tarnwick")));
    QElapsedTimer clock;
    clock.start();
    while (host.mappedChildren().isEmpty() && clock.elapsed() < 10000)
        QThread::msleep(100);
    QCOMPARE(host.mappedChildren(), QList<QRect> { QRect(0, 0, 200, 150) });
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
    const Result cpack = run(QStringLiteral("cpack"), { QStringLiteral("-G"), QStringLiteral("DEB"),
                                                        QStringLiteral("--config"), buildDir + QStringLiteral("/CPackConfig.cmake"),
                                                        QStringLiteral("-B"), output });
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.output));
    const QStringList debs = QDir(output).entryList({ QStringLiteral("*.deb") }, QDir::Files);
    QCOMPARE(debs.size(), 1);
    const QString deb = QDir(output).filePath(debs.first());

    const Result contents = run(QStringLiteral("dpkg-deb"), { QStringLiteral("--contents"), deb });
    QCOMPARE(contents.exitCode, 0);
    for (const QString &path : ::installedFiles())
        QVERIFY2(contents.output.contains(QStringLiteral(" ./usr/") + path + QLatin1Char('\n')),
                 qPrintable(path + QLatin1Char('\n') + contents.output));

    const Result depends = run(QStringLiteral("dpkg-deb"), { QStringLiteral("--field"), deb, QStringLiteral("Depends") });
    QCOMPARE(depends.exitCode, 0);
    const QStringList packages = depends.output.trimmed().split(QRegularExpression(QStringLiteral("\\s*[,|]\\s*")));
    for (const char *library : { "libqt5core5a", "libqt5gui5", "libqt5widgets5", "libopengl0", "libxcb1", "libc6", "libstdc++6" }) {
        const bool listed = std::any_of(packages.begin(), packages.end(), [&](const QString &package) {
            return package.section(QLatin1Char(' '), 0, 0) == QLatin1String(library);
        });
        QVERIFY2(listed, qPrintable(QLatin1String(library) + QLatin1String(" missing from ") + depends.output));
    }
}

QTEST_MAIN(tst_Package)
#include "tst_package.moc"
