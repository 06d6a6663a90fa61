#ifndef WINDOWENDFILTER_H
#define WINDOWENDFILTER_H

#include <QAbstractNativeEventFilter>
#include <QVector>
#include <QWindow>

#include <functional>

// Watches the window system's events for the end of one of our own windows
// at another program's hands: on X11 any client may destroy any window, and
// a saver whose window is gone would go on running behind the desktop. One
// file per window system reads its events. What the window system then says
// of requests on such a window (Qt's own, still on their way as it went) is
// expected, and dropped.
class WindowEndFilter : public QAbstractNativeEventFilter
{
public:
    // isOurs tells whether a native window is one to watch; ended is called
    // once one of them has been destroyed.
    WindowEndFilter(std::function<bool(WId)> isOursTest, std::function<void()> endHandler)
        : isOurs(std::move(isOursTest))
        , ended(std::move(endHandler))
    {
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

private:
    std::function<bool(WId)> isOurs;
    std::function<void()> ended;
    QVector<WId> destroyed;     // ours, and gone
};

#endif // WINDOWENDFILTER_H
