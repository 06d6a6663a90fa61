#include "blackbackground.h"

#include "windowsystem.h"

#include <xcb/xcb.h>

#include <cstdlib>

// The window's background pixel, set on a connection of our own: the server
// paints every part of the window that is exposed with it, before Qt's
// connection has been told of the exposure.
bool setBlackBackground(WId window)
{
    if (WindowSystem::current() != WindowSystem::X11)
        return false;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    bool set = false;
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screen.rem > 0; ++i)
            xcb_screen_next(&screen);
        if (screen.rem > 0) {
            const uint32_t black = screen.data->black_pixel;
            const xcb_void_cookie_t change = xcb_change_window_attributes_checked(
                connection, xcb_window_t(window), XCB_CW_BACK_PIXEL, &black);
            xcb_generic_error_t *error = xcb_request_check(connection, change);
            set = !error;
            std::free(error);
        }
    }
    xcb_disconnect(connection);
    return set;
}
