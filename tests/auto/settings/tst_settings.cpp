/*
 * Checks the settings and About dialogs from two sides. The first tests create the dialogs inside
 * the test process and inspect their widgets directly; the last two start the real program and
 * handle its window from outside, finding it by process id. From outside, the order matters: the
 * window must have the focus and be ready for input before a key is sent, and only then is the
 * program's exit awaited. The test class has no data of its own, so each test makes its dialogs or
 * its process afresh.
 */
#include "desktop.h"
#include "dialogs/qtabout.h"
#include "dialogs/qtsettings.h"
#include "flame/qtflame.h"
#include "saverprocess.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QSysInfo>
#include <QThread>
#include <QtTest>

namespace {

// Searches all descendants and compares the whole text, so a mnemonic's ampersand or a different
// ending makes a button not match. Without a match the result is null, which the caller has to
// check.
QPushButton *buttonWithText(QWidget *dialog, const QString &text)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void systemText();
    void fixedSizeAndTitleBar();
    void linksOpenOutside();
    void okCloses_data();
    void okCloses();
    void aboutIsModalAndFresh();

    void opensForOtherCommandLines_data();
    void opensForOtherCommandLines();
    void endsTheProgram_data();
    void endsTheProgram();
};

void tst_Settings::systemText()
{
    QtSettings settings;
    // The expected sentence is built from the same Qt calls on the machine at hand: with 8 threads
    // it ends in "using 8 threads."
    const QString expected = QStringLiteral("Running on %1 using %2 threads.")
                                 .arg(QSysInfo::prettyProductName()).arg(QThread::idealThreadCount());
    QStringList texts;
    for (const QLabel *label : settings.findChildren<QLabel *>())
        texts << label->text();
    QVERIFY2(texts.contains(expected), qPrintable(texts.join(QLatin1Char('\n'))));
}

void tst_Settings::fixedSizeAndTitleBar()
{
    for (QDialog *dialog : { static_cast<QDialog *>(new QtSettings), static_cast<QDialog *>(new QtAbout) }) {
        // Takes ownership at once, because a failed check below returns from the function and
        // would otherwise leave this dialog behind.
        QScopedPointer<QDialog> owner(dialog);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // A minimum and a maximum both equal to the present size leave no room for resizing. They
        // are read after the window is exposed, when showing it has settled its size.
        QCOMPARE(dialog->minimumSize(), dialog->size());
        QCOMPARE(dialog->maximumSize(), dialog->size());
        QCOMPARE(dialog->windowType(), Qt::Dialog);
        const Qt::WindowFlags flags = dialog->windowFlags();
        QVERIFY(flags & Qt::WindowTitleHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        // The three hints are tested as one mask, so the presence of any one fails the check. Qt 5
        // gives a dialog the context help hint unless told otherwise.
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)));
        QVERIFY(dialog->sizeHint().isValid());
    }
}

// Every link is a real anchor that the system's handler opens, reachable
// from the keyboard; the settings dialog's shows the four note signs.
void tst_Settings::linksOpenOutside()
{
    QtSettings settings;
    QtAbout about;
    QList<QLabel *> links;
    for (QDialog *dialog : { static_cast<QDialog *>(&settings), static_cast<QDialog *>(&about) })
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->text().startsWith(QLatin1String("<a href=")))
                links << label;
    QCOMPARE(links.size(), 3);
    for (QLabel *link : links) {
        QVERIFY(link->openExternalLinks());
        QCOMPARE(link->textFormat(), Qt::RichText);
        // This set of flags includes opening links by keyboard as well as by mouse; the flag for
        // the mouse alone would not compare equal.
        QCOMPARE(link->textInteractionFlags(), Qt::TextBrowserInteraction);
        // Centred: the About dialog's labels by themselves, the tune by its
        // place in the settings dialog's grid.
        if (link->window() == &about) {
            QCOMPARE(link->alignment(), Qt::AlignCenter);
        } else {
            QLayout *grid = settings.layout();
            // The alignment belongs to the layout's item, not to the label. The label must be a
            // direct item of the dialog's own layout, since indexOf does not look into nested
            // ones.
            QCOMPARE(grid->itemAt(grid->indexOf(link))->alignment(), Qt::AlignCenter);
        }
    }
    // The settings dialog was searched first, so its link stands at the front of the list.
    const QString tune = links.first()->text();
    QVERIFY2(tune.contains(QStringLiteral("\u2669 \u266a Recommended tune \u266b \u266c")), qPrintable(tune));
}

void tst_Settings::okCloses_data()
{
    QTest::addColumn<bool>("about");
    QTest::addRow("settings") << false;
    QTest::addRow("about") << true;
}

void tst_Settings::okCloses()
{
    QFETCH(bool, about);
    QScopedPointer<QDialog> dialog(about ? static_cast<QDialog *>(new QtAbout) : new QtSettings);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
    auto *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    QVERIFY(ok);
    QVERIFY(!ok->icon().isNull());
    QTest::mouseClick(ok, Qt::LeftButton);
    // Polls for the dialog to disappear, so closing may take a few turns of the event loop.
    QTRY_VERIFY(!dialog->isVisible());
}

// Each click on "About..." runs a new About dialog modally over the settings
// dialog; closing it leaves the settings dialog open.
void tst_Settings::aboutIsModalAndFresh()
{
    QtSettings settings;
    settings.show();
    QVERIFY(QTest::qWaitForWindowExposed(&settings));
    QPushButton *aboutButton = buttonWithText(&settings, QStringLiteral("About..."));
    QVERIFY(aboutButton);

    // A QPointer turns null when its object is deleted, so the list can tell a destroyed About
    // dialog from one that is merely hidden.
    QList<QPointer<QtAbout>> seen;
    for (int run = 0; run < 2; ++run) {
        bool inspected = false;
        // The click below does not return until the About dialog closes, so the inspection is
        // queued beforehand and runs from an event loop. It first waits for the dialog to become
        // the active modal widget, and its Escape at the end is what lets the click return.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<QtAbout *>(QApplication::activeModalWidget()));
            auto *about = qobject_cast<QtAbout *>(QApplication::activeModalWidget());
            QCOMPARE(about->parentWidget(), &settings);
            QCOMPARE(about->windowTitle(), QStringLiteral("About"));
            QVERIFY(about->isModal());
            seen << about;
            inspected = true;
            QTest::keyClick(about, Qt::Key_Escape);
        });
        QTest::mouseClick(aboutButton, Qt::LeftButton);
        // A failed check inside the lambda returns only from the lambda; this flag shows that the
        // inspection ran to its end.
        QVERIFY(inspected);
        QVERIFY(settings.isVisible());
        QVERIFY2(!seen.last(), "the About dialog outlived its run");
    }
}

void tst_Settings::opensForOtherCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("no argument") << QStringList();
    QTest::addRow("/c") << QStringList{ QStringLiteral("/c") };
    QTest::addRow("/c:1234") << QStringList{ QStringLiteral("/c:1234") };
    // A single character, so there is no second one to choose a mode by, unlike in "/s" or "/p".
    QTest::addRow("s alone") << QStringList{ QStringLiteral("s") };
    QTest::addRow("/x") << QStringList{ QStringLiteral("/x") };
    QTest::addRow("second character above U+00FF") << QStringList{ QStringLiteral("/\u0161") };
}

// A window titled "Settings" that cannot be resized and whose flame moves.
void tst_Settings::opensForOtherCommandLines()
{
    QFETCH(QStringList, arguments);

    const Desktop desktop;
    SaverProcess program(arguments);
    const QList<quint64> windows = desktop.windowsOf(program.pid());
    QCOMPARE(windows.size(), 1);
    // The title is polled for up to five seconds, since a window can be found before its title can
    // be read.
    QTRY_COMPARE_WITH_TIMEOUT(desktop.title(windows.first()), QStringLiteral("Settings"), 5000);
    const QSize size = desktop.geometry(windows.first()).size();
    // Equal minimum and maximum size hints are how a window tells the window manager that it
    // cannot be resized.
    QCOMPARE(desktop.minimumSize(windows.first()), size);
    QCOMPARE(desktop.maximumSize(windows.first()), size);

    QVERIFY(desktop.giveFocus(windows.first()));
    QVERIFY(desktop.waitForInput(windows.first()));
    QVERIFY2(desktop.waitForChange(windows.first()), "the flame does not move");

    QVERIFY(desktop.key(QStringLiteral("Escape")));
    QVERIFY(program.waitForExit(15000));
    QCOMPARE(program.exitCode(), 0);
}

void tst_Settings::endsTheProgram_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("Escape") << QStringLiteral("Escape");
    QTest::addRow("Return, on the default OK button") << QStringLiteral("Return");
    QTest::addRow("close box") << QString();
}

void tst_Settings::endsTheProgram()
{
    QFETCH(QString, how);

    const Desktop desktop;
    SaverProcess program({ QStringLiteral("/c") });
    const QList<quint64> windows = desktop.windowsOf(program.pid());
    QCOMPARE(windows.size(), 1);
    // The close box row names no key and asks the window itself to close, which needs no focus;
    // the other rows send their key to the focused window.
    if (how.isEmpty()) {
        QVERIFY(desktop.sync(windows.first()));
        desktop.closeWindow(windows.first());
    } else {
        QVERIFY(desktop.giveFocus(windows.first()));
        QVERIFY(desktop.waitForInput(windows.first()));
        QVERIFY(desktop.key(how));
    }
    QVERIFY2(program.waitForExit(15000), "the dialog stayed open");
    // Checked before the exit code, which means little after a crash.
    QVERIFY(program.exitedNormally());
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(tst_Settings)
#include "tst_settings.moc"
