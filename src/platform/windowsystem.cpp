/*
 * Turns the name of Qt's platform plug-in into a Kind, asked afresh on each call.
 */
#include "windowsystem.h"

#include <QGuiApplication>

WindowSystem::Kind WindowSystem::current()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        return X11;
    // A prefix match, so "wayland-egl" counts too.
    if (platform.startsWith(QLatin1String("wayland")))
        return Wayland;
    if (platform == QLatin1String("windows"))
        return Windows;
    return Other;
}
