#ifndef WINDOWSYSTEM_H
#define WINDOWSYSTEM_H

// The window system the program runs on, as Qt's platform plug-in, chosen
// when it starts, speaks to it. One Linux build runs on X11 (Qt's xcb
// platform, XWayland too) and natively on Wayland: the X11 files act only on
// the first, the Wayland ones only on the second.
class WindowSystem
{
public:
    enum Kind {
        X11,
        Wayland,
        Windows,
        Other,      // offscreen, minimal and the like: no window system's own calls
    };
    // Once the application object exists.
    static Kind current();
};

#endif // WINDOWSYSTEM_H
