#include "qtpreview.h"

#include <QCoreApplication>
#include <QThread>

namespace {

constexpr unsigned long hostPollInterval = 500;     // milliseconds
// A host that has not made its window within this many polls never will;
// waiting on would leave an orphaned process.
constexpr int hostPolls = 20;
constexpr int hostCheckInterval = 1000;             // milliseconds

} // namespace

QtPreview::QtPreview(const QString &handleText, QWidget *parent)
    : QtFlame(parent)
    , hostWindow(handleFromText(handleText))
{
    setWindowFlags(Qt::FramelessWindowHint);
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
    QWidget::showEvent(event);
    // The host may still be making its window; the event loop does not run
    // meanwhile, as there is nothing else to do.
    int polls = 0;
    while (!hostWindow.exists()) {
        if (++polls > hostPolls) {
            hostFound = false;
            return;
        }
        QThread::msleep(hostPollInterval);
    }
    // A window that appeared only now could not take the preview in when
    // it was made. It is not mapped yet, so it still opens in the host.
    if (polls > 0)
        moveIntoHost();
    startTimer(hostCheckInterval);
}

void QtPreview::moveIntoHost()
{
    hostWindow.adopt(winId());
    move(QPoint(0, 0));
    resize(hostWindow.clientRect().size());
}

void QtPreview::timerEvent(QTimerEvent *event)
{
    QtFlame::timerEvent(event);
    if (!hostWindow.exists())
        QCoreApplication::quit();
}
