#include "focusowner.h"

#include "platform/windowsystem.h"
#include "platform/xcbreply.h"

#include <xcb/xcb.h>

// Asked on a connection of our own, made at the first question. With no
// window focused, X11 reports none, or the pointer's root, or a root window
// itself.
struct FocusOwner::Native
{
    ~Native()
    {
        if (connection)
            xcb_disconnect(connection);
    }

    xcb_connection_t *connection = nullptr;
};

FocusOwner::FocusOwner(std::function<bool(WId)> ours)
    : isOurs(std::move(ours))
    , native(new Native)
{
}

FocusOwner::~FocusOwner() = default;

// Elsewhere (Wayland) no client may know who has the focus: nobody's.
bool FocusOwner::anotherProgramHasIt()
{
    if (WindowSystem::current() != WindowSystem::X11)
        return false;
    xcb_connection_t *&connection = native->connection;
    if (connection && xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        connection = nullptr;
    }
    if (!connection)
        connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return false;
    const auto focus = xcbReply(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    const xcb_window_t window = focus ? focus->focus : xcb_window_t(XCB_NONE);
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT)
        return false;
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem > 0; xcb_screen_next(&screen)) {
        if (screen.data->root == window)
            return false;
    }
    return !isOurs(WId(window));
}
