#ifndef DRIVERPRESENTATION_H
#define DRIVERPRESENTATION_H

#include "screenpresentation.h"

// The view's own window is on the screen, topmost, and the driver presents
// each complete frame into it: a blit into the window's framebuffer (the
// linear blit scales up a frame drawn smaller) and a swap. No frame is read
// back.
class DriverPresentation : public ScreenPresentation
{
public:
    explicit DriverPresentation(QtMain &view);

    QWidget *screenWindow() override;
    void viewShown() override;
    void showFrame() override;

private:
    QtMain &view;
};

#endif // DRIVERPRESENTATION_H
