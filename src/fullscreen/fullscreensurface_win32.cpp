#include "fullscreensurface.h"

#include <QWidget>

// Qt's full-screen window is all there is to ask for.
void FullScreenSurface::choose()
{
}

void FullScreenSurface::cover(QWidget *, QScreen *)
{
}

void FullScreenSurface::show(QWidget *window)
{
    window->showFullScreen();
}
