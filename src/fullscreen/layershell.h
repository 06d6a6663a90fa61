#ifndef LAYERSHELL_H
#define LAYERSHELL_H

class QScreen;
class QWidget;

// The overlay layer of the layer shell, natively on a Wayland compositor
// that offers it: a full-screen window there lies above panels and the
// other surfaces of the top layer, anchored on every side, with the
// keyboard to itself. A build without the layer shell's development files
// has none, and its windows are xdg-shell's full-screen ones.
class LayerShell
{
public:
    // Before the application object exists: the layer shell is chosen for
    // every window of the process, where Qt will run on a Wayland
    // compositor that has it and the plug-in is installed. True if it was.
    static bool choose();
    // Before the window is made, once it was chosen: the window is a
    // surface of the overlay layer on this screen's output.
    static void cover(QWidget *window, QScreen *screen);
};

#endif // LAYERSHELL_H
