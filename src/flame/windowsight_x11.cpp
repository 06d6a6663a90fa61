#include "windowsight.h"

#include "platform/xcbreply.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/dpms.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// A connection of our own to the display Qt uses: the events it selects on
// a window are its own, and leave Qt's untouched. The server tells it when
// the watched window is covered or uncovered (VisibilityNotify), when the
// window manager marks it hidden (_NET_WM_STATE) and when the outputs of
// its screen go off or on (RandR); DPMS tells no one when the displays'
// power changes, so it is read from time to time.
namespace {

// How often the displays' power is read: while they are on, a frame or two
// drawn after they went off costs little; while they are off, drawing comes
// back this soon after they are on again.
constexpr int powerCheckWhileOn = 1000;     // milliseconds
constexpr int powerCheckWhileOff = 100;     // milliseconds

xcb_intern_atom_cookie_t askAtom(xcb_connection_t *connection, const char *name)
{
    return xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
}

xcb_atom_t atomOf(xcb_connection_t *connection, xcb_intern_atom_cookie_t question)
{
    const auto answer = xcbReply(xcb_intern_atom_reply(connection, question, nullptr));
    return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

struct WindowSight::Native
{
    ~Native()
    {
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);
    }

    // Handles what the server has sent, in order, and asks again what the
    // events say has changed.
    void readEvents(WindowSight &owner);
    void setRoot(xcb_window_t newRoot);
    bool anyMonitorActive();
    bool displaysPowered();
    bool markedHidden();

    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;          // of the screen whose outputs are asked about
    xcb_window_t window = 0;        // the watched one; 0 before watch()
    uint8_t randrEvents = 0;        // RandR's first event; 0 without RandR 1.5
    xcb_atom_t netWmState = XCB_ATOM_NONE;
    xcb_atom_t netWmStateHidden = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer powerCheck;
};

void WindowSight::Native::readEvents(WindowSight &owner)
{
    bool outputsChanged = false;
    bool stateChanged = false;
    do {
        outputsChanged = false;
        stateChanged = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_VISIBILITY_NOTIFY) {
                const auto *visibility = reinterpret_cast<const xcb_visibility_notify_event_t *>(event);
                if (visibility->window == window)
                    owner.setCovered(visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
                stateChanged = stateChanged || (property->window == window && property->atom == netWmState);
            } else if (randrEvents != 0
                       && (type == randrEvents + XCB_RANDR_SCREEN_CHANGE_NOTIFY
                           || type == randrEvents + XCB_RANDR_NOTIFY)) {
                outputsChanged = true;
            }
            // Anything else: errors of requests on a window that has gone.
            std::free(event);
        }
        // The questions are round trips, which may read more events.
        if (outputsChanged)
            owner.setOutputsLit(anyMonitorActive());
        if (stateChanged)
            owner.setHidden(markedHidden());
    } while (outputsChanged || stateChanged);
}

// The outputs asked about from now on are this root's screen's.
void WindowSight::Native::setRoot(xcb_window_t newRoot)
{
    if (newRoot == root || randrEvents == 0) {
        root = newRoot;
        return;
    }
    if (root)
        xcb_randr_select_input(connection, root, 0);
    root = newRoot;
    xcb_randr_select_input(connection, root,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                               | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
}

// With every output of the screen off, RandR lists no monitor.
bool WindowSight::Native::anyMonitorActive()
{
    if (randrEvents == 0)
        return true;
    const auto monitors = xcbReply(
        xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
    return !monitors || monitors->nMonitors > 0;
}

bool WindowSight::Native::displaysPowered()
{
    const auto info = xcbReply(xcb_dpms_info_reply(connection, xcb_dpms_info(connection), nullptr));
    return !info || !info->state || info->power_level == XCB_DPMS_DPMS_MODE_ON;
}

// A window manager marks a window hidden (minimised, shaded) where it
// keeps it mapped, as compositing ones do for their thumbnails.
bool WindowSight::Native::markedHidden()
{
    if (!window || netWmState == XCB_ATOM_NONE)
        return false;
    const auto state = xcbReply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, netWmState, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (!state || state->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(state.get()));
    const int count = xcb_get_property_value_length(state.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, netWmStateHidden) != atoms + count;
}

WindowSight::WindowSight(std::function<void()> changedHandler)
    : changed(std::move(changedHandler))
    , native(new Native)
{
    Native &n = *native;
    int screenNumber = 0;
    n.connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(n.connection)) {
        xcb_disconnect(n.connection);
        n.connection = nullptr;
        return;
    }
    xcb_connection_t *connection = n.connection;
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screen.rem > 0; ++i)
        xcb_screen_next(&screen);
    if (screen.rem == 0)
        return;
    const xcb_intern_atom_cookie_t stateQuestion = askAtom(connection, "_NET_WM_STATE");
    const xcb_intern_atom_cookie_t hiddenQuestion = askAtom(connection, "_NET_WM_STATE_HIDDEN");
    n.netWmState = atomOf(connection, stateQuestion);
    n.netWmStateHidden = atomOf(connection, hiddenQuestion);

    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (randr && randr->present) {
        const auto version = xcbReply(
            xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr));
        if (version && (version->major_version > 1 || version->minor_version >= 5))
            n.randrEvents = randr->first_event;
    }
    n.setRoot(screen.data->root);
    outputsLit = n.anyMonitorActive();
    const xcb_query_extension_reply_t *dpms = xcb_get_extension_data(connection, &xcb_dpms_id);
    if (dpms && dpms->present) {
        powered = n.displaysPowered();
        n.powerCheck.setInterval(powered ? powerCheckWhileOn : powerCheckWhileOff);
        QObject::connect(&n.powerCheck, &QTimer::timeout, [this] {
            setDisplaysPowered(native->displaysPowered());
            native->readEvents(*this);
        });
        n.powerCheck.start();
    }

    n.notifier.reset(new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read));
    QObject::connect(n.notifier.get(), &QSocketNotifier::activated, [this] { native->readEvents(*this); });
    // What the round trips read is already queued: the notifier does not
    // see it.
    n.readEvents(*this);
}

WindowSight::~WindowSight() = default;

void WindowSight::watch(WId window)
{
    Native &n = *native;
    if (!n.connection || n.window == xcb_window_t(window))
        return;
    n.window = xcb_window_t(window);
    // Not mapped yet: the server tells whether it is covered once it is.
    covered = false;
    const uint32_t events = XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(n.connection, n.window, XCB_CW_EVENT_MASK, &events);
    setHidden(n.markedHidden());
    followScreenOf(window);
}

void WindowSight::followScreenOf(WId window)
{
    Native &n = *native;
    if (!n.connection)
        return;
    const auto geometry = xcbReply(
        xcb_get_geometry_reply(n.connection, xcb_get_geometry(n.connection, xcb_window_t(window)), nullptr));
    if (geometry && geometry->root != n.root) {
        n.setRoot(geometry->root);
        setOutputsLit(n.anyMonitorActive());
    }
    // The round trips may have read events the notifier will not see.
    n.readEvents(*this);
}

void WindowSight::setDisplaysPowered(bool on)
{
    if (native->powerCheck.isActive())
        native->powerCheck.setInterval(on ? powerCheckWhileOn : powerCheckWhileOff);
    update(powered, on);
}
