#include "saverwindows.h"

#include "focusowner.h"
#include "fullscreensurface.h"
#include "qtmain.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

// How soon another program that takes the focus from nowhere ends the
// saver.
constexpr int focusCheckInterval = 200;    // milliseconds

} // namespace

SaverWindows::SaverWindows(QList<QSharedPointer<QtMain>> &windowList)
    : windows(windowList)
    , endFilter([this](WId nativeWindow) { return isOurs(nativeWindow); }, &QtMain::endSaver)
    , focusOwner([this](WId nativeWindow) { return isOurs(nativeWindow); })
{
    qGuiApp->installNativeEventFilter(&endFilter);
    focusCheck.setInterval(focusCheckInterval);
    connect(&focusCheck, &QTimer::timeout, this, &SaverWindows::checkFocus);
}

SaverWindows::~SaverWindows()
{
    qGuiApp->removeNativeEventFilter(&endFilter);
}

void SaverWindows::cover(const QList<QScreen *> &screens)
{
    for (QScreen *screen : screens)
        addWindow(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        QtMain::screensChanged();
        addWindow(screen);
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen *screen) {
        QtMain::screensChanged();
        removeWindow(screen);
    });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &SaverWindows::focusChanged);
}

// Qt tells only of its own windows: none has the focus now. Another
// program that takes it (a chat window, an update dialog) has the desktop
// back, and the saver, no longer in front, ends as a touch would end it.
// A focused window that went with its screen, or another program's that
// held the focus for a moment, leaves the focus with no window at all,
// which ends nothing; but from there the focus may go on to another
// program without a word to Qt, so the window system is asked again until
// it does, or one of ours has the focus back.
void SaverWindows::focusChanged(QWindow *window)
{
    if (window) {
        hadFocus = true;
        focusCheck.stop();
        return;
    }
    if (!hadFocus)
        return;
    focusCheck.start();
    checkFocus();
}

void SaverWindows::checkFocus()
{
    if (!focusOwner.anotherProgramHasIt())
        return;
    focusCheck.stop();
    QtMain::endSaver();
}

void SaverWindows::addWindow(QScreen *screen)
{
    if (windowOn.contains(screen))
        return;
    QSharedPointer<QtMain> window(new QtMain);
    windows.append(window);
    windowOn.insert(screen, window.data());
    connect(screen, &QScreen::geometryChanged, this, [this, screen] { fitWindow(screen); });
    window->placeOn(screen);
    FullScreenSurface::show(window.data());
}

// The window goes with its screen; Qt would otherwise move it onto another
// screen, over that screen's own window.
void SaverWindows::removeWindow(QScreen *screen)
{
    QtMain *window = windowOn.take(screen);
    if (!window)
        return;
    disconnect(screen, nullptr, this, nullptr);
    window->hide();
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [window](const QSharedPointer<QtMain> &owned) { return owned == window; }),
                  windows.end());
}

// A full-screen window covers its screen exactly, wherever the screen now
// lies and whatever its size: the window system does not resize it by
// itself when there is no window manager to do it.
void SaverWindows::fitWindow(QScreen *screen)
{
    QtMain::screensChanged();
    if (QtMain *window = windowOn.value(screen))
        window->setGeometry(screen->geometry());
}

bool SaverWindows::isOurs(WId nativeWindow) const
{
    return std::any_of(windowOn.cbegin(), windowOn.cend(), [nativeWindow](const QtMain *window) {
        return window->screenWindow()->internalWinId() == nativeWindow;
    });
}
