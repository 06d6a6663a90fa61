// The Windows executable's resources: the icon file the tool renders into
// res/, and the resource script compiled with the MinGW resource compiler,
// linked into a Windows executable and read back with wrestool, both alone
// and in the cross-built Tarnwick.scr when there is one.

#include "flamepicture.h"
#include "iconfilereader.h"
#include "peresources.h"
#include "toolrun.h"
#include "versionrecord.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString resDir = QStringLiteral(TARNWICK_SOURCE_DIR "/res");
const QList<int> iconSizes = { 256, 128, 64, 48, 32, 16 };

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage onBlack(const QImage &image)
{
    QImage result(image.size(), QImage::Format_RGB32);
    result.fill(Qt::black);
    QPainter(&result).drawImage(0, 0, image);
    return result;
}

} // namespace

class tst_Resources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void iconDirectory();
    void iconPictures_data();
    void iconPictures();
    void compiledResources_data();
    void compiledResources();

private:
    QTemporaryDir scratch;
    QString probe;      // a Windows executable carrying res/tarnwick.rc
};

void tst_Resources::initTestCase()
{
    QVERIFY(scratch.isValid());
    // A minimal program, linked with the compiled resource script.
    const QString source = scratch.filePath(QStringLiteral("probe.c"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("int main(void) { return 0; }\n");
    file.close();

    const QString object = scratch.filePath(QStringLiteral("resources.o"));
    probe = scratch.filePath(QStringLiteral("probe.exe"));
    const ToolRun windres(QStringLiteral("x86_64-w64-mingw32-windres"),
                          { QStringLiteral("--include-dir=") + resDir, QStringLiteral("-O"), QStringLiteral("coff"),
                            resDir + QStringLiteral("/tarnwick.rc"), object });
    QVERIFY2(windres.succeeded(), qPrintable(windres.text()));
    const ToolRun gcc(QStringLiteral("x86_64-w64-mingw32-gcc"),
                      { QStringLiteral("-mwindows"), source, object, QStringLiteral("-o"), probe });
    QVERIFY2(gcc.succeeded(), qPrintable(gcc.text()));
}

void tst_Resources::iconDirectory()
{
    const IconFileReader icon(readFile(resDir + QStringLiteral("/tarnwick.ico")));
    QVERIFY2(icon.isValid(), qPrintable(icon.errorString()));
    const QList<IconFileReader::Image> images = icon.images();
    QCOMPARE(images.size(), iconSizes.size());
    for (int i = 0; i < images.size(); ++i) {
        const IconFileReader::Image &image = images.at(i);
        const int size = iconSizes.at(i);
        QCOMPARE(image.width, size);
        QCOMPARE(image.height, size);
        QCOMPARE(image.bitCount, 32);
        // The largest as PNG, the others as 32-bit bitmaps with their mask.
        QCOMPARE(image.png, size == 256);
        if (!image.png) {
            QCOMPARE(image.bitmapBitCount, 32);
            QCOMPARE(image.bitmapHeight, 2 * size);
            const int maskBytes = (size + 31) / 32 * 4 * size;
            QCOMPARE(image.data.size(), 40 + size * size * 4 + maskBytes);
        }
    }
}

void tst_Resources::iconPictures_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("size");
    for (int i = 0; i < iconSizes.size(); ++i)
        QTest::addRow("%d px", iconSizes.at(i)) << i << iconSizes.at(i);
}

// Every image decodes, matches the PNG kept beside the icon, and is the
// flame: blue base, orange tip, on a black tile with transparent corners.
void tst_Resources::iconPictures()
{
    QFETCH(int, index);
    QFETCH(int, size);

    QByteArray bytes = readFile(resDir + QStringLiteral("/tarnwick.ico"));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "ico");
    QVERIFY(reader.jumpToImage(index));
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(size, size));

    const QImage png(resDir + QStringLiteral("/tarnwick-%1.png").arg(size));
    QCOMPARE(png.convertToFormat(QImage::Format_ARGB32), image);

    for (const QPoint &corner : { QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1),
                                  QPoint(size - 1, size - 1) })
        QVERIFY2(qAlpha(image.pixel(corner)) < 32, qPrintable(QString::number(qAlpha(image.pixel(corner)))));
    const FlamePicture picture(onBlack(image));
    QVERIFY2(picture.blueBase && picture.orangeTip, qPrintable(picture.describe()));
    // It fills the square: an icon, not a speck in the middle of one.
    QVERIFY2(picture.litBounds.height() >= size * 2 / 3, qPrintable(picture.describe()));
}

void tst_Resources::compiledResources_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addRow("resource script linked alone") << probe;
    const QString saver = QStringLiteral(TARNWICK_WINDOWS_SCR);
    if (!saver.isEmpty())
        QTest::addRow("Tarnwick.scr") << saver;
}

// What Windows reads from the executable: the icon group and the version
// record.
void tst_Resources::compiledResources()
{
    QFETCH(QString, executable);
    QVERIFY2(QFile::exists(executable), qPrintable(executable));
    const PeResources resources(executable);
    const QString listing = resources.listing().join(QLatin1Char('\n'));
    QVERIFY2(listing.contains(QLatin1String("--type=14 --name='IDI_ICON1'")), qPrintable(listing));

    // The icon group holds the very images of the icon file, in its order.
    const IconFileReader group(resources.iconGroup(QStringLiteral("IDI_ICON1")));
    QVERIFY2(group.isValid(), qPrintable(group.errorString() + resources.lastError()));
    const IconFileReader original(readFile(resDir + QStringLiteral("/tarnwick.ico")));
    QCOMPARE(group.images().size(), original.images().size());
    for (int i = 0; i < original.images().size(); ++i) {
        QCOMPARE(group.images().at(i).width, original.images().at(i).width);
        QVERIFY(group.images().at(i).data == original.images().at(i).data);
    }

    const VersionRecord version(resources.versionResource());
    QVERIFY2(version.isValid(), qPrintable(version.errorString() + resources.lastError()));
    QCOMPARE(version.fileVersion, QStringLiteral("0.0.0.0"));
    QCOMPARE(version.productVersion, QStringLiteral("0.0.0.0"));
    QCOMPARE(version.stringTables, QStringList { QStringLiteral("040904B0") });
    QCOMPARE(version.translations, QList<quint32> { 0x04B00409 });    // US English, Unicode
    const QMap<QString, QString> expected = {
        { QStringLiteral("CompanyName"), QString() },
        { QStringLiteral("FileDescription"), QString() },
        { QStringLiteral("FileVersion"), QStringLiteral("0.0.0.0") },
        { QStringLiteral("LegalCopyright"), QString() },
        { QStringLiteral("LegalTrademarks"), QString() },
        { QStringLiteral("OriginalFilename"), QStringLiteral("Tarnwick.scr") },
        { QStringLiteral("ProductName"), QStringLiteral("Tarnwick") },
        { QStringLiteral("ProductVersion"), QStringLiteral("0.0.0.0") },
    };
    QCOMPARE(version.strings, expected);
}

QTEST_MAIN(tst_Resources)
#include "tst_resources.moc"
