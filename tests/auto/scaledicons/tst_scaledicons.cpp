// On a display scaled by 2 the dialogs' button icons are drawn from their
// larger images, one image pixel to each device pixel, rather than enlarged
// from the small ones. The program's own start-up sets the application up,
// as the program does, before the application object exists.

#include "dialogs/qtabout.h"
#include "dialogs/qtsettings.h"
#include "startup.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>

class tst_ScaledIcons : public QObject
{
    Q_OBJECT

private slots:
    void sharpAtTwice_data();
    void sharpAtTwice();
};

void tst_ScaledIcons::sharpAtTwice_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addRow("settings") << QStringLiteral("settings");
    QTest::addRow("about") << QStringLiteral("about");
}

void tst_ScaledIcons::sharpAtTwice()
{
    QFETCH(QString, dialog);
    QScopedPointer<QDialog> shown(dialog == QLatin1String("settings") ? static_cast<QDialog *>(new QtSettings)
                                                                      : new QtAbout);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.data()));
    QCOMPARE(shown->devicePixelRatioF(), 2.0);

    const QList<QPushButton *> buttons = shown->findChildren<QPushButton *>();
    int withIcons = 0;
    for (const QPushButton *button : buttons) {
        if (button->icon().isNull())
            continue;
        ++withIcons;
        const QPixmap pixmap = button->icon().pixmap(button->iconSize());
        QVERIFY2(pixmap.devicePixelRatio() == 2.0 && pixmap.size() == button->iconSize() * 2,
                 qPrintable(QStringLiteral("%1: a %2x%3 icon at ratio %4")
                                .arg(button->text())
                                .arg(pixmap.width())
                                .arg(pixmap.height())
                                .arg(pixmap.devicePixelRatio())));
    }
    QVERIFY(withIcons > 0);
}

int main(int argc, char *argv[])
{
    qputenv("QT_SCALE_FACTOR", "2");
    setApplicationAttributes();
    QApplication application(argc, argv);
    tst_ScaledIcons test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scaledicons.moc"
