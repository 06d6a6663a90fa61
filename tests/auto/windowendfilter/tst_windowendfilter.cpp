// The watch on our own windows, against a real X server, with plain windows
// that OpenGL never draws into: a window of ours that another client
// destroys ends the watch, once, and the errors of the requests Qt still
// makes on it are dropped; a window that is not ours ends nothing, and its
// errors are left to Qt.

#include "desktop.h"
#include "fullscreen/windowendfilter.h"
#include "waituntil.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtTest>

namespace {

QStringList messages;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    messages.append(message);
}

// Qt's messages go into the list while it lives, those of the windows'
// own destruction at the end of the test included.
struct KeptMessages
{
    KeptMessages() : previous(qInstallMessageHandler(keepMessage)) { messages.clear(); }
    ~KeptMessages() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

} // namespace

class tst_WindowEndFilter : public QObject
{
    Q_OBJECT

private slots:
    void endsOnceWhenOursIsDestroyed_data();
    void endsOnceWhenOursIsDestroyed();
};

void tst_WindowEndFilter::endsOnceWhenOursIsDestroyed_data()
{
    QTest::addColumn<bool>("ours");
    QTest::addRow("ours") << true;
    QTest::addRow("not ours") << false;
}

void tst_WindowEndFilter::endsOnceWhenOursIsDestroyed()
{
    QFETCH(bool, ours);

    const Desktop desktop;
    const KeptMessages kept;
    // The marker, never watched, is destroyed with the window: the error of
    // a request on it made after the window's comes after theirs, and says
    // that those have been handled.
    QWidget window, marker;
    for (QWidget *shown : { &window, &marker }) {
        shown->resize(160, 120);
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
    }
    int ends = 0;
    WindowEndFilter filter([&](WId native) { return ours && native == window.winId(); }, [&ends] { ++ends; });
    qApp->installNativeEventFilter(&filter);

    QVERIFY(desktop.destroyWindow(window.winId()));
    QVERIFY(desktop.destroyWindow(marker.winId()));
    const bool seen = waitUntil([&] { return !window.windowHandle()->isExposed() && !marker.windowHandle()->isExposed(); },
                                20000);
    // Qt goes on asking things of windows that are gone.
    window.setWindowTitle(QStringLiteral("gone"));
    window.hide();
    marker.setWindowTitle(QStringLiteral("gone"));
    const auto errorsOf = [](const QWidget &gone) {
        return messages.filter(QStringLiteral("resource id: %1,").arg(gone.winId()));
    };
    // The marker's title is asked for after everything the window is asked:
    // once that error is in, the window's are. Other errors of the marker,
    // for a picture Qt put on it as it went, can come before them.
    const bool handled =
        waitUntil([&] { return !errorsOf(marker).filter(QStringLiteral("(ChangeProperty)")).isEmpty(); }, 20000);

    qApp->removeNativeEventFilter(&filter);
    QVERIFY2(seen, "the windows' end never reached this process");
    QVERIFY2(handled, qPrintable(QStringLiteral("no error for the marker: ") + messages.join(QLatin1Char('\n'))));
    if (ours) {
        QCOMPARE(ends, 1);
        QVERIFY2(errorsOf(window).isEmpty(), qPrintable(errorsOf(window).join(QLatin1Char('\n'))));
    } else {
        QCOMPARE(ends, 0);
        // Errors of a window that is not ours are Qt's to report.
        QVERIFY(!errorsOf(window).isEmpty());
    }
}

QTEST_MAIN(tst_WindowEndFilter)
#include "tst_windowendfilter.moc"
