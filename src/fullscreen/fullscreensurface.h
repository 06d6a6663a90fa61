#ifndef FULLSCREENSURFACE_H
#define FULLSCREENSURFACE_H

class QScreen;
class QWidget;
class QWindow;

// What a full-screen window of the saver asks of the window system beyond
// Qt's full-screen state, where it has more to offer. On Wayland, where the
// compositor has the layer shell, each window is a surface of its overlay
// layer on its own output: above panels and other surfaces of the top
// layer, anchored on every side, with the keyboard to itself (LayerShell).
// Elsewhere, and on a compositor without it, Qt's full-screen window
// (xdg-shell's full screen on Wayland) does; through XWayland the windows
// lie outside the compositor's window management and take the keyboard.
// One file per system: Linux's, for X11 and Wayland both, in every build,
// and Windows'.
class FullScreenSurface
{
public:
    // Before the application object exists, for the full-screen saver:
    // chooses the layer shell where the program will run on a Wayland
    // compositor that offers it.
    static void choose();
    // Before the window is made: it covers this screen.
    static void cover(QWidget *window, QScreen *screen);
    // Shows the window full screen. Qt's showFullScreen() also asks for the
    // keyboard focus, which on Wayland no client may ask for (and Qt says
    // so on standard error): the compositor gives it.
    static void show(QWidget *window);
};

#endif // FULLSCREENSURFACE_H
