#include "fullscreensurface.h"

#include "layershell.h"
#include "platform/windowsystem.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

bool layerShellChosen = false;

// Qt's platform for this process, as it will choose it: Qt 5 runs on X11
// unless told otherwise.
bool runsOnWayland()
{
    return qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("wayland"));
}

// XWayland, Wayland's X server, tells itself by an extension of its own
// from version 23.1 on, and before by the names of its outputs.
bool onXWayland()
{
    static const bool xwayland = [] {
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (const QScreen *screen : screens) {
            if (screen->name().startsWith(QLatin1String("XWAYLAND")))
                return true;
        }
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        bool present = false;
        if (!xcb_connection_has_error(connection)) {
            static constexpr char name[] = "XWAYLAND";
            xcb_query_extension_reply_t *reply = xcb_query_extension_reply(
                connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr);
            present = reply && reply->present;
            std::free(reply);
        }
        xcb_disconnect(connection);
        return present;
    }();
    return xwayland;
}

// Grabs the keyboard for the first of the windows to be exposed.
class KeyboardGrab : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWindow *>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed() && !grabbed) {
            grabbed = window->setKeyboardGrabEnabled(true);
            if (grabbed)
                connect(window, &QObject::destroyed, this, [this] { grabbed = false; });
        }
        return false;
    }

private:
    bool grabbed = false;
};

KeyboardGrab &keyboardGrab()
{
    static KeyboardGrab grab;
    return grab;
}

} // namespace

void FullScreenSurface::choose()
{
    layerShellChosen = runsOnWayland() && LayerShell::choose();
}

void FullScreenSurface::cover(QWidget *window, QScreen *screen)
{
    // A Wayland compositor puts a new X11 window on the output it likes,
    // and a full-screen one there too, whatever its place (sway: on the
    // focused output, over the window of the same output): through XWayland
    // the windows bypass the compositor's window management, and lie where
    // their screens are, above the other windows.
    if (WindowSystem::current() == WindowSystem::X11) {
        if (onXWayland())
            window->setWindowFlag(Qt::BypassWindowManagerHint);
        return;
    }
    if (layerShellChosen && WindowSystem::current() == WindowSystem::Wayland)
        LayerShell::cover(window, screen);
}

void FullScreenSurface::show(QWidget *window)
{
    if (WindowSystem::current() == WindowSystem::X11 && onXWayland()) {
        // Out of the compositor's management the windows never have the
        // X focus: the keyboard is grabbed, once the window is mapped,
        // wherever the compositor's keyboard focus lies among XWayland's
        // windows.
        window->showFullScreen();
        window->windowHandle()->installEventFilter(&keyboardGrab());
        return;
    }
    if (WindowSystem::current() != WindowSystem::Wayland) {
        window->showFullScreen();
        return;
    }
    window->setWindowState((window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized))
                           | Qt::WindowFullScreen);
    window->setVisible(true);
}
