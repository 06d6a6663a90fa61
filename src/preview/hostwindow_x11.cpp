#include "hostwindow.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <limits>
#include <memory>

// A connection of our own to the display Qt uses. Requests are checked one by
// one, so a window id that names no window yields an error reply that is
// read and dropped, never a fatal X error.
namespace {

struct Disconnect
{
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};

xcb_connection_t *connection()
{
    static const std::unique_ptr<xcb_connection_t, Disconnect> display(xcb_connect(nullptr, nullptr));
    return xcb_connection_has_error(display.get()) ? nullptr : display.get();
}

bool isWindowId(qint64 handle)
{
    return handle > 0 && handle <= std::numeric_limits<xcb_window_t>::max();
}

} // namespace

void HostWindow::adopt(WId child) const
{
    xcb_connection_t *display = connection();
    if (!display || !isWindowId(handle))
        return;
    const xcb_void_cookie_t cookie =
        xcb_reparent_window_checked(display, xcb_window_t(child), xcb_window_t(handle), 0, 0);
    std::free(xcb_request_check(display, cookie));
}

QRect HostWindow::clientRect() const
{
    xcb_connection_t *display = connection();
    if (!display || !isWindowId(handle))
        return QRect();
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(display, xcb_get_geometry(display, xcb_window_t(handle)), nullptr), &std::free);
    return geometry ? QRect(0, 0, geometry->width, geometry->height) : QRect();
}

bool HostWindow::exists() const
{
    xcb_connection_t *display = connection();
    if (!display || !isWindowId(handle))
        return false;
    xcb_generic_error_t *error = nullptr;
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(display, xcb_get_window_attributes(display, xcb_window_t(handle)), &error),
        &std::free);
    std::free(error);
    return attributes != nullptr;
}
