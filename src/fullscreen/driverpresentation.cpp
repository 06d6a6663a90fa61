#include "driverpresentation.h"

#include "platform/blackbackground.h"
#include "qtmain.h"

#include <QSurfaceFormat>

DriverPresentation::DriverPresentation(QtMain &shown)
    : view(shown)
{
    // Above panels and always-on-top windows: topmost on Windows, above
    // the others under an X11 window manager.
    view.setWindowFlag(Qt::WindowStaysOnTopHint);
    // The frames come at the view's own rate, 40 a second: a swap that
    // waited for the display's next refresh would hold the event loop, and
    // the budget would take that wait for the frame's cost.
    QSurfaceFormat presented = view.format();
    presented.setSwapInterval(0);
    view.setFormat(presented);
}

QWidget *DriverPresentation::screenWindow()
{
    return &view;
}

// Black from the map, where the window system can: not whatever the screen
// held, until Qt's first composition.
void DriverPresentation::viewShown()
{
    setBlackBackground(view.winId());
}

void DriverPresentation::showFrame()
{
    view.presentCompleteFrame();
}
