/*
 * Makes a plain black X window and watches what other clients do in it. The window is created at
 * once through Xlib, or its id is reserved through a second, xcb connection and create() makes it
 * later. Requests that change the window end in a round trip, so the server has handled them when
 * the method returns.
 */
#include "x11host.h"

#include "waituntil.h"

#include <QElapsedTimer>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include <poll.h>

X11Host::X11Host(const QRect &geometry, const QString &displayName, Creation creation, quint64 parent)
    : display(XOpenDisplay(displayName.toLocal8Bit().constData()))
{
    if (!display)
        return;
    if (creation == Later) {
        // Xlib cannot make a window under an id chosen in advance; xcb can.
        laterConnection = xcb_connect(displayName.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(laterConnection))
            return;
        // The id is usable by others from now on, but no window stands behind it until create() is
        // called.
        window = xcb_generate_id(laterConnection);
        laterGeometry = geometry;
        return;
    }
    const int screen = DefaultScreen(display);
    // A parent of 0 means the root window of the default screen.
    const Window parentWindow = parent ? Window(parent) : RootWindow(display, screen);
    window = XCreateSimpleWindow(display, parentWindow, geometry.x(), geometry.y(), unsigned(geometry.width()),
                                 unsigned(geometry.height()), 0, BlackPixel(display, screen),
                                 BlackPixel(display, screen));
    XStoreName(display, window, "preview host");
    XMapWindow(display, window);
    XSync(display, False);
}

X11Host::~X11Host()
{
    if (display) {
        // Window ids hold across the whole server, so a window made through xcb is also destroyed
        // through the Xlib connection, which must still be open.
        destroy();
        XCloseDisplay(display);
    }
    if (laterConnection)
        xcb_disconnect(laterConnection);
}

void X11Host::create()
{
    // Does nothing for a host whose window was made in the constructor, as that one has no xcb
    // connection.
    if (!laterConnection || !window)
        return;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(laterConnection)).data;
    const uint32_t background = screen->black_pixel;
    xcb_create_window(laterConnection, XCB_COPY_FROM_PARENT, xcb_window_t(window), screen->root,
                      qint16(laterGeometry.x()), qint16(laterGeometry.y()), quint16(laterGeometry.width()),
                      quint16(laterGeometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, &background);
    xcb_map_window(laterConnection, xcb_window_t(window));
    // A round trip: the window exists once the answer is here.
    std::free(xcb_get_input_focus_reply(laterConnection, xcb_get_input_focus(laterConnection), nullptr));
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
        // IsViewable requires every ancestor to be mapped too, so an unmapped host reports no
        // children. The positions are relative to the host.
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
    // With the id cleared, a second call, such as the destructor's, does nothing, and
    // mappedChildren() returns an empty list.
    window = 0;
}

QList<QRect> X11Host::waitForMappedChildren(int timeoutMs) const
{
    QList<QRect> children;
    // Each check stores its result, so the list returned is the one that ended the wait, or an
    // empty one after a timeout.
    waitUntil([&] { return !(children = mappedChildren()).isEmpty(); }, timeoutMs);
    return children;
}

void X11Host::watchInput()
{
    if (!window)
        return;
    // Call this before waitForInput(), since the server sends only the selected events. Only one
    // client at a time may select button presses on a window.
    XSelectInput(display, window, KeyPressMask | ButtonPressMask | PointerMotionMask);
    XSync(display, False);
}

bool X11Host::waitForInput(int type, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // The queue is emptied before polling, because events Xlib has already read no longer wake
        // the socket. Events that do not match are dropped.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == type && event.xany.window == window)
                return true;
        }
        // Computed anew on each pass, so unrelated events do not prolong the wait.
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            return false;
        pollfd connection = { ConnectionNumber(display), POLLIN, 0 };
        poll(&connection, 1, int(left));
    }
}
