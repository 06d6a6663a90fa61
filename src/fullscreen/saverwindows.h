#ifndef SAVERWINDOWS_H
#define SAVERWINDOWS_H

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QTimer>

#include "focusowner.h"
#include "windowendfilter.h"

class QScreen;
class QWindow;
class QtMain;

// Keeps one full-screen QtMain on every screen for as long as the saver
// runs, however the screens change: a screen that appears (a monitor
// plugged in, or woken) gets its own window, a screen that goes loses its
// window, and a window whose screen moves or changes size follows it. The
// windows live in the window list it is given, which owns them. A window
// that another program destroys ends the saver, as a touch would, and so
// does another program taking the keyboard focus once the saver has had it.
class SaverWindows : public QObject
{
    Q_OBJECT

public:
    explicit SaverWindows(QList<QSharedPointer<QtMain>> &windows);
    ~SaverWindows() override;

    // Shows a window on each of these screens, in their order, and from
    // now on follows the application's screens.
    void cover(const QList<QScreen *> &screens);

private:
    void addWindow(QScreen *screen);
    void removeWindow(QScreen *screen);
    void fitWindow(QScreen *screen);
    void focusChanged(QWindow *window);
    void checkFocus();
    bool isOurs(WId nativeWindow) const;

    QList<QSharedPointer<QtMain>> &windows;
    QHash<QScreen *, QtMain *> windowOn;
    WindowEndFilter endFilter;
    FocusOwner focusOwner;
    bool hadFocus = false;      // one of the windows has had the keyboard focus
    // Asks who has the focus while none of the windows has it: the window
    // system tells Qt nothing when it moves on from nowhere.
    QTimer focusCheck;
};

#endif // SAVERWINDOWS_H
