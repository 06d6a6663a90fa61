/*
 * Picks the shell for the whole process, then turns single windows into overlay surfaces. choose()
 * checks for the plug-in file before it asks the compositor, and sets the environment variable
 * only when both answer yes; Qt reads it as its Wayland platform starts. cover() builds on that
 * choice and sets up a window before it is shown.
 */
#include "layershell.h"

#include <LayerShellQt/window.h>

#include <QByteArray>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QWidget>
#include <QWindow>

#include <wayland-client.h>

#include <cstring>

namespace {

constexpr char layerShell[] = "zwlr_layer_shell_v1";

void noteGlobal(void *found, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    if (std::strcmp(interface, layerShell) == 0)
        *static_cast<bool *>(found) = true;
}

// libwayland aborts on an event whose handler is null, so removals need this one too.
void forgetGlobal(void *, wl_registry *, uint32_t)
{
}

// Asked on a connection of our own, before Qt makes its own: Qt takes one
// shell for all its windows, and a shell the compositor lacks leaves them
// without any.
bool compositorHasLayerShell()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return false;
    bool found = false;
    wl_registry *registry = wl_display_get_registry(display);
    static const wl_registry_listener listener = { noteGlobal, forgetGlobal };
    wl_registry_add_listener(registry, &listener, &found);
    // Blocks until the compositor has announced its globals; without it found would still be
    // false.
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return found;
}

bool layerShellPluginInstalled()
{
    const QString plugins = QLibraryInfo::location(QLibraryInfo::PluginsPath);
    return QFileInfo::exists(plugins + QLatin1String("/wayland-shell-integration/liblayer-shell.so"));
}

} // namespace

bool LayerShell::choose()
{
    // A shell already named there, even as an empty string, is kept.
    if (qEnvironmentVariableIsSet("QT_WAYLAND_SHELL_INTEGRATION"))
        return false;
    if (!layerShellPluginInstalled() || !compositorHasLayerShell())
        return false;
    qputenv("QT_WAYLAND_SHELL_INTEGRATION", "layer-shell");
    return true;
}

void LayerShell::cover(QWidget *window, QScreen *screen)
{
    // Forces the native window into being: windowHandle() may be null before.
    window->winId();
    LayerShellQt::Window *surface = LayerShellQt::Window::get(window->windowHandle());
    if (!surface)
        return;
    using Surface = LayerShellQt::Window;
    surface->setLayer(Surface::LayerOverlay);
    surface->setAnchors(Surface::Anchors(Surface::AnchorTop) | Surface::AnchorBottom | Surface::AnchorLeft
                        | Surface::AnchorRight);
    // -1 ignores the space panels reserve; 0 would shrink the window around them.
    surface->setExclusiveZone(-1);
    surface->setKeyboardInteractivity(Surface::KeyboardInteractivityExclusive);
    surface->setDesiredOutput(screen);
    surface->setScope(QStringLiteral("tarnwick"));
}
