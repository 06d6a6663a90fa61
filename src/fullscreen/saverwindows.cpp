#include "saverwindows.h"

#include "qtmain.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

SaverWindows::SaverWindows(QList<QSharedPointer<QtMain>> &windowList)
    : windows(windowList)
    , endFilter([this](WId nativeWindow) { return isOurs(nativeWindow); }, &QtMain::endSaver)
{
    qGuiApp->installNativeEventFilter(&endFilter);
}

SaverWindows::~SaverWindows()
{
    qGuiApp->removeNativeEventFilter(&endFilter);
}

void SaverWindows::cover(const QList<QScreen *> &screens)
{
    for (QScreen *screen : screens)
        addWindow(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &SaverWindows::addWindow);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &SaverWindows::removeWindow);
}

void SaverWindows::addWindow(QScreen *screen)
{
    if (windowOn.contains(screen))
        return;
    QSharedPointer<QtMain> window(new QtMain);
    windows.append(window);
    windowOn.insert(screen, window.data());
    connect(screen, &QScreen::geometryChanged, this, [this, screen] { fitWindow(screen); });
    window->setGeometry(screen->geometry());
    window->showFullScreen();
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
    if (QtMain *window = windowOn.value(screen))
        window->setGeometry(screen->geometry());
}

bool SaverWindows::isOurs(WId nativeWindow) const
{
    return std::any_of(windowOn.cbegin(), windowOn.cend(), [nativeWindow](const QtMain *window) {
        return window->screenWindow()->internalWinId() == nativeWindow;
    });
}
