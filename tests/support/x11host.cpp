#include "x11host.h"

#include <QElapsedTimer>
#include <QThread>

#include <X11/Xlib.h>

X11Host::X11Host(const QRect &geometry, const QString &displayName)
    : display(XOpenDisplay(displayName.toLocal8Bit().constData()))
{
    if (!display)
        return;
    const int screen = DefaultScreen(display);
    window = XCreateSimpleWindow(display, RootWindow(display, screen), geometry.x(), geometry.y(),
                                 unsigned(geometry.width()), unsigned(geometry.height()), 0,
                                 BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, window, "preview host");
    XMapWindow(display, window);
    XSync(display, False);
}

X11Host::~X11Host()
{
    if (display) {
        destroy();
        XCloseDisplay(display);
    }
}

QList<QRect> X11Host::mappedChildren() const
{
    QList<QRect> geometries;
    if (!window)
        return geometries;
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return geometries;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes = {};
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            geometries << QRect(attributes.x, attributes.y, attributes.width, attributes.height);
    }
    XFree(children);
    return geometries;
}

void X11Host::resize(const QSize &size)
{
    XResizeWindow(display, window, unsigned(size.width()), unsigned(size.height()));
    XSync(display, False);
}

void X11Host::destroy()
{
    if (!window)
        return;
    XDestroyWindow(display, window);
    XSync(display, False);
    window = 0;
}

QList<QRect> X11Host::waitForMappedChildren(int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    QList<QRect> children = mappedChildren();
    while (children.isEmpty() && timer.elapsed() < timeoutMs) {
        QThread::msleep(100);
        children = mappedChildren();
    }
    return children;
}
