#include "qtpreview.h"

#include <QCoreApplication>
#include <QThread>

namespace {

constexpr unsigned long hostPollInterval = 500;     // milliseconds
// A host that has not made its window within this many polls never will;
// waiting on would leave an orphaned process.
constexpr int hostPolls = 20;
// The window system tells the preview at once when its host goes; this
// check is what remains should that word never come.
constexpr int hostCheckInterval = 1000;             // milliseconds

} // namespace

QtPreview::QtPreview(const QString &handleText, QWidget *parent)
    : QtFlame(parent)
    , hostWindow(handleFromText(handleText))
{
    setWindowFlags(Qt::FramelessWindowHint);
    // Qt's own window for the view is never mapped: the frames go to the
    // host through the preview's window.
    setAttribute(Qt::WA_DontShowOnScreen);
    hostWindow.setGoneHandler([] { QCoreApplication::quit(); });
    hostWindow.setShownHandler([this] { sightChanged(); });
    moveIntoHost();
}

QtPreview::~QtPreview() = default;

qint64 QtPreview::handleFromText(const QString &handleText)
{
    bool ok = false;
    const qint64 handle = handleText.toLongLong(&ok, 10);
    return ok ? handle : 0;
}

void QtPreview::showEvent(QShowEvent *event)
{
    QtFlame::showEvent(event);
    // The host may still be making its window; the event loop does not run
    // meanwhile, as there is nothing else to do.
    int polls = 0;
    while (!moveIntoHost()) {
        // A host that took the preview in and is gone already: the end is
        // on its way through the event loop.
        if (!hostWindow.problem().isEmpty())
            return;
        if (hostWindow.isGone())
            break;
        if (++polls > hostPolls) {
            hostFound = false;
            return;
        }
        QThread::msleep(hostPollInterval);
    }
    startTimer(hostCheckInterval);
}

bool QtPreview::moveIntoHost()
{
    if (hostWindow.isOpen())
        return true;
    if (!hostWindow.open())
        return false;
    // The host counts device pixels; Qt sizes widgets in pixels scaled by
    // the display's factor.
    setFramePixels(hostWindow.size());
    // The host's screen, which need not be Qt's: its outputs say whether
    // the preview can be seen; the host window tells the rest.
    sight().followScreenOf(WId(hostWindow.id()));
    move(QPoint(0, 0));
    resize((QSizeF(hostWindow.size()) / devicePixelRatioF()).toSize().expandedTo(QSize(1, 1)));
    return true;
}

bool QtPreview::canBeSeen() const
{
    return hostWindow.isShown() && sight().canBeSeen();
}

void QtPreview::timerEvent(QTimerEvent *event)
{
    if (hostWindow.isGone())
        return;
    QtFlame::timerEvent(event);
    if (!hostWindow.exists())
        QCoreApplication::quit();
}

// The frame is read straight into what the host's window shows.
void QtPreview::showCompleteFrame()
{
    if (!hostWindow.isOpen())
        return;
    readCompleteFrame(hostWindow.picture());
    hostWindow.present();
}
