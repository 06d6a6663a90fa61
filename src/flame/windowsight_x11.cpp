#include "windowsight.h"

#include "platform/xcbreply.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/dpms.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>

// A connection of our own to the display Qt uses: the events it selects on
// a window are its own, and leave Qt's untouched. The server tells it when
// the watched window is covered or uncovered (VisibilityNotify) and when
// outputs go off or on (RandR); DPMS tells no one when the displays' power
// changes, so it is read from time to time.
namespace {

// How often the displays' power is read: while they are on, a frame or two
// drawn after they went off costs little; while they are off, drawing comes
// back this soon after they are on again.
constexpr int powerCheckWhileOn = 1000;     // milliseconds
constexpr int powerCheckWhileOff = 100;     // milliseconds

} // namespace

struct WindowSight::Native
{
    ~Native()
    {
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);
    }

    // Handles what the server has sent, in order.
    void readEvents(WindowSight &owner);
    bool anyMonitorActive();
    bool displaysPowered();

    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_window_t window = 0;        // the watched one; 0 before watch()
    uint8_t randrEvents = 0;        // RandR's first event; 0 without RandR 1.5
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer powerCheck;
};

void WindowSight::Native::readEvents(WindowSight &owner)
{
    bool outputsChanged = false;
    do {
        outputsChanged = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_VISIBILITY_NOTIFY) {
                const auto *visibility = reinterpret_cast<const xcb_visibility_notify_event_t *>(event);
                if (visibility->window == window)
                    owner.setCovered(visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
            } else if (randrEvents != 0
                       && (type == randrEvents + XCB_RANDR_SCREEN_CHANGE_NOTIFY
                           || type == randrEvents + XCB_RANDR_NOTIFY)) {
                outputsChanged = true;
            }
            // Anything else: errors of requests on a window that has gone.
            std::free(event);
        }
        // The question is a round trip, which may read more events.
        if (outputsChanged)
            owner.setOutputsLit(anyMonitorActive());
    } while (outputsChanged);
}

// With every output off, RandR lists no monitor.
bool WindowSight::Native::anyMonitorActive()
{
    const auto monitors = xcbReply(
        xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
    return !monitors || monitors->nMonitors > 0;
}

bool WindowSight::Native::displaysPowered()
{
    const auto info = xcbReply(xcb_dpms_info_reply(connection, xcb_dpms_info(connection), nullptr));
    return !info || !info->state || info->power_level == XCB_DPMS_DPMS_MODE_ON;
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
    n.root = screen.data->root;

    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (randr && randr->present) {
        const auto version = xcbReply(
            xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr));
        if (version && (version->major_version > 1 || version->minor_version >= 5)) {
            n.randrEvents = randr->first_event;
            xcb_randr_select_input(connection, n.root,
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                                       | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
            outputsLit = n.anyMonitorActive();
        }
    }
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
    const uint32_t events = XCB_EVENT_MASK_VISIBILITY_CHANGE;
    xcb_change_window_attributes(n.connection, n.window, XCB_CW_EVENT_MASK, &events);
    xcb_flush(n.connection);
}

void WindowSight::setDisplaysPowered(bool on)
{
    if (native->powerCheck.isActive())
        native->powerCheck.setInterval(on ? powerCheckWhileOn : powerCheckWhileOff);
    update(powered, on);
}
