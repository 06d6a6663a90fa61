#ifndef XCLIENT_H
#define XCLIENT_H

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

typedef struct _XDisplay Display;

// A connection of its own to an X display, for measuring what a user meets
// there: input sent straight through XTest, with no helper process between
// the clock and the server; the screen read back; and top-level windows
// watched as they go.
class XClient
{
public:
    explicit XClient(const QString &display = QString::fromLocal8Bit(qgetenv("DISPLAY")));
    ~XClient();

    bool isValid() const { return display != nullptr; }

    // Press and release, at once: keys by their X names ("space"), buttons
    // by number, at a position on the connection's own screen.
    bool key(const QString &name);
    bool click(const QPoint &position, int button = 1);
    void giveFocus(quint64 window);
    // Part of the whole screen (all of it when empty), as shown now.
    QImage grab(const QRect &area = QRect()) const;
    // Whether the flame shows on this screen: its round base, just below the
    // middle, is blue.
    bool flameShown(const QRect &screen) const;

    // From now on, top-level windows that are mapped, unmapped or destroyed
    // are noted: call before what waitUntilGone() or waitUntilMapped() awaits.
    void watchWindows();
    // Waits until all these windows have been unmapped or destroyed since
    // watchWindows(). False when some were still there after timeoutMs.
    bool waitUntilGone(const QList<quint64> &windows, int timeoutMs);
    // Waits until a top-level window has been mapped since watchWindows().
    bool waitUntilMapped(int timeoutMs);

private:
    bool waitForEvents(const std::function<bool()> &condition, int timeoutMs);

    Display *display = nullptr;
    QList<quint64> gone;
    QList<quint64> mapped;
};

#endif // XCLIENT_H
