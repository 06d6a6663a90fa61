// Anyone can rebuild what we ship and get the same bytes: the Debian
// package and the Windows saver, each built twice from this source, in two
// folders and at two different times, are identical.

#include "toolrun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString sourceDir = QStringLiteral(TARNWICK_SOURCE_DIR);
const QString windowsBuildDir = QStringLiteral(TARNWICK_WINDOWS_BUILD_DIR);
// Twenty minutes in milliseconds, passed to each tool run separately, so a slow configure step
// takes nothing from the time of the build or the packaging after it.
constexpr int buildTimeoutMs = 1200000;

// Gives the digest as 64 hex digits, or an empty array when the file cannot be opened. Two
// unopened files would therefore compare equal, which is why each caller checks for the file or
// for an empty result before it compares.
QByteArray sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Configures and builds the given targets in a folder of its own.
bool build(const QString &folder, const QStringList &options, const QStringList &targets, QString &log)
{
    const ToolRun configure(QStringLiteral("cmake"),
                            QStringList { QStringLiteral("-S"), sourceDir, QStringLiteral("-B"), folder,
                                          QStringLiteral("-DBUILD_TESTING=OFF") } + options,
                            buildTimeoutMs);
    // The log is replaced rather than extended: after a failure it holds the output of the step
    // that failed, and after a success that of the build alone.
    log = configure.text();
    if (!configure.succeeded())
        return false;
    // The target option stands last because the names appended after it are all read as its
    // values.
    const ToolRun make(QStringLiteral("cmake"),
                       QStringList { QStringLiteral("--build"), folder, QStringLiteral("-j2"), QStringLiteral("--target") }
                           + targets,
                       buildTimeoutMs);
    log = make.text();
    return make.succeeded();
}

} // namespace

class tst_Reproducible : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void debianPackage();
    void windowsSaver();

private:
    // Holds every build folder of the run and is removed with the test object, so no build starts
    // from an earlier run's leftovers.
    QTemporaryDir scratch;
};

// The builds' dates come from the source, as scripts/build and
// scripts/build-windows take them from the last commit.
void tst_Reproducible::initTestCase()
{
    QVERIFY(scratch.isValid());
    // A date already in the environment wins. Setting it here, before any test function runs, lets
    // every cmake and cpack process inherit the same one.
    if (!qEnvironmentVariableIsSet("SOURCE_DATE_EPOCH"))
        qputenv("SOURCE_DATE_EPOCH", "1797379200");
}

void tst_Reproducible::debianPackage()
{
    QStringList hashes;
    // The two folders differ in depth and in length of path, so a build path that found its way
    // into the package would change its hash.
    for (const QString &name : { QStringLiteral("first"), QStringLiteral("second/deeper") }) {
        const QString folder = scratch.filePath(name);
        QString log;
        QVERIFY2(build(folder, {}, { QStringLiteral("Tarnwick"), QStringLiteral("documents") }, log),
                 qPrintable(log));
        const ToolRun cpack(QStringLiteral("cpack"),
                            { QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                              folder + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"),
                              folder + QStringLiteral("/package") },
                            buildTimeoutMs);
        QVERIFY2(cpack.succeeded(), qPrintable(cpack.text()));
        const QString deb = folder + QStringLiteral("/package/tarnwick_0.0.0.0_amd64.deb");
        QVERIFY2(QFile::exists(deb), qPrintable(cpack.text()));
        hashes.append(QString::fromLatin1(sha256(deb)));
    }
    QCOMPARE(hashes.at(1), hashes.at(0));
}

void tst_Reproducible::windowsSaver()
{
    if (windowsBuildDir.isEmpty())
        QSKIP("no static Qt for Windows (see scripts/build-windows)");
    const QString qt = windowsBuildDir + QStringLiteral("/qt5-mingw-static");
    QStringList hashes;
    for (const QString &name : { QStringLiteral("windows"), QStringLiteral("elsewhere/windows") }) {
        const QString folder = scratch.filePath(name);
        QString log;
        QVERIFY2(build(folder,
                       { QStringLiteral("-DCMAKE_TOOLCHAIN_FILE=") + sourceDir
                             + QStringLiteral("/cmake/mingw-w64-x86_64.cmake"),
                         QStringLiteral("-DCMAKE_BUILD_TYPE=Release"), QStringLiteral("-DCMAKE_PREFIX_PATH=") + qt },
                       { QStringLiteral("Tarnwick") }, log),
                 qPrintable(log));
        hashes.append(QString::fromLatin1(sha256(folder + QStringLiteral("/src/Tarnwick.scr"))));
        // The saver's existence is not checked beforehand; an empty hash is what shows that the
        // build left no readable file at the expected place.
        QVERIFY(!hashes.last().isEmpty());
    }
    QCOMPARE(hashes.at(1), hashes.at(0));
}

QTEST_MAIN(tst_Reproducible)
#include "tst_reproducible.moc"
