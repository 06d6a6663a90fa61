#include "focusowner.h"

#include "platform/xcbreply.h"

#include <xcb/xcb.h>

// Asked on a connection of our own. With no window focused, X11 reports
// none, or the pointer's root, or a root window itself.
bool anotherProgramHasFocus(const std::function<bool(WId)> &isOurs)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    bool another = false;
    if (!xcb_connection_has_error(connection)) {
        const auto focus = xcbReply(
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        const xcb_window_t window = focus ? focus->focus : xcb_window_t(XCB_NONE);
        bool isRoot = false;
        for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem > 0;
             xcb_screen_next(&screen))
            isRoot = isRoot || screen.data->root == window;
        another = window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && !isRoot && !isOurs(WId(window));
    }
    xcb_disconnect(connection);
    return another;
}
