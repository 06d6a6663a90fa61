#ifndef READBACKPRESENTATION_H
#define READBACKPRESENTATION_H

#include "flame/framewindow.h"
#include "screenpresentation.h"

// The view's own window is never mapped, nor painted: its frames are drawn
// on its widget, unseen, and each complete one is read straight into the
// pixels of a plain window (FrameWindow) that the window system's own
// requests put on the screen. That window follows the view's geometry,
// state and visibility; its input is the view's. OpenGL never draws into a
// window another program can take away.
class ReadBackPresentation : public ScreenPresentation
{
public:
    explicit ReadBackPresentation(QtMain &view);

    QWidget *screenWindow() override;
    void viewShown() override;
    void viewHidden() override;
    void viewGeometryChanged() override;
    void showFrame() override;

private:
    QtMain &view;
    FrameWindow frameWindow;
};

#endif // READBACKPRESENTATION_H
