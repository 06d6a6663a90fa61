/*
 * Mirrors the view's show, hide and geometry events onto a separate frame window, and fills that
 * window from each complete frame.
 */
#include "readbackpresentation.h"

#include "fullscreensurface.h"
#include "qtmain.h"

ReadBackPresentation::ReadBackPresentation(QtMain &shown)
    : view(shown)
{
    // With this attribute show() still delivers the show event that drives viewShown(), but the
    // view is never mapped.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.setUpdatesEnabled(false);
    view.drawFramesOnWidget();
    frameWindow.setWindowFlag(Qt::WindowStaysOnTopHint);
}

QWidget *ReadBackPresentation::screenWindow()
{
    return &frameWindow;
}

void ReadBackPresentation::viewShown()
{
    frameWindow.setGeometry(view.geometry());
    if (view.isFullScreen())
        FullScreenSurface::show(&frameWindow);
    else
        frameWindow.show();
}

void ReadBackPresentation::viewHidden()
{
    frameWindow.hide();
}

void ReadBackPresentation::viewGeometryChanged()
{
    frameWindow.setGeometry(view.geometry());
}

void ReadBackPresentation::showFrame()
{
    frameWindow.showFrame([this](QImage &picture) { view.readCompleteFrame(picture); });
}
