#include "hostwindow.h"

#include <QCoreApplication>

// What both window systems share: the frame kept for repaints and the end,
// passed on once. hostwindow_x11.cpp and hostwindow_win32.cpp do the rest.

void HostWindow::present()
{
    if (isOpen())
        showFrame();
}

void HostWindow::setGoneHandler(std::function<void()> handler)
{
    goneHandler = std::move(handler);
}

void HostWindow::setShownHandler(std::function<void()> handler)
{
    shownHandler = std::move(handler);
}

void HostWindow::end()
{
    if (gone)
        return;
    gone = true;
    forgetWindow();
    windowSize = QSize();
    frame = QImage();
    // Always from the event loop, so that an end noticed before it runs
    // still ends it.
    if (goneHandler)
        QMetaObject::invokeMethod(QCoreApplication::instance(), goneHandler, Qt::QueuedConnection);
}
