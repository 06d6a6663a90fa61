#ifndef SCREENPRESENTATION_H
#define SCREENPRESENTATION_H

#include "platform/windowsystem.h"

#include <memory>

class QtMain;
class QWidget;

// How a full-screen window's complete frames reach the screen, chosen once
// for the process from the window system and the driver:
//
// - presented (DriverPresentation): the view's own window is on the screen,
//   and the driver presents each frame into it, a blit and a swap; nothing
//   goes through the processor. Where the driver draws on a GPU, and on
//   Windows, where no other program can take our windows away;
// - read back (ReadBackPresentation): each frame is read into a plain
//   window that the window system's own requests fill (FrameWindow). Where
//   the frames are in the processor's memory anyway: drawn on the processor,
//   or by a software driver on X11 and Wayland. A software driver's present
//   is a composition and a copy of the whole window on the processor, which
//   leaves the frame budget half the size it has reading back; and on X11,
//   where any client may destroy any window, a software driver presenting
//   into a window that is gone could take the process down with it.
//
// A third way is a third subclass, and a line in choose().
class ScreenPresentation
{
public:
    enum Way {
        Presented,
        ReadBack,
    };

    virtual ~ScreenPresentation();

    // The way for a process on this window system, whose flames are drawn
    // on the processor or by the driver, a software one or not.
    static Way choose(WindowSystem::Kind windowSystem, bool onProcessor, bool softwareDriver);
    // The way this process's frames take: choose() for the window system
    // Qt speaks and the driver's report, unless TARNWICK_PRESENTATION
    // ("presented" or "read-back") names one where the driver draws (the
    // tests take each way on any driver).
    static Way current();
    // Makes this process's presentation for a full-screen window, in its
    // constructor.
    static std::unique_ptr<ScreenPresentation> make(QtMain &view);

    // The window on the screen that shows the view's frames and takes its
    // input.
    virtual QWidget *screenWindow() = 0;
    // The view was shown, hidden, moved or resized: a screen window of its
    // own follows it.
    virtual void viewShown() {}
    virtual void viewHidden() {}
    virtual void viewGeometryChanged() {}
    // The view's frame is complete: shows it on the screen before it
    // returns, so that the frame budget counts what that costs.
    virtual void showFrame() = 0;
};

#endif // SCREENPRESENTATION_H
