#include "windowsight.h"

#include "platform/windowsystem.h"
#include "platform/xcbreply.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/dpms.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

// One connection of our own to the display Qt uses, shared by every view of
// the process: the events it selects on a window are its own, and leave
// Qt's untouched. The server tells it when a watched window is covered or
// uncovered (VisibilityNotify), when the window manager marks it hidden
// (_NET_WM_STATE) and when the outputs of a screen go off or on (RandR);
// DPMS tells no one when the displays' power changes, so it is read from
// time to time.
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

// A sight as the shared connection tells it what the server says.
class Sight
{
public:
    xcb_window_t window = 0;        // the watched one; 0 before watch()

    virtual void setCovered(bool covered) = 0;
    virtual void setPowered(bool powered) = 0;
    // The outputs, or the window manager's marks, may have changed: asks.
    virtual void askOutputs() = 0;
    virtual void askHidden() = 0;

protected:
    ~Sight() = default;
};

class SightConnection
{
public:
    // Made for the first sight, closed with the last; none where the
    // display cannot be reached.
    static std::shared_ptr<SightConnection> shared();
    ~SightConnection();

    xcb_connection_t *connection() const { return link; }
    xcb_window_t defaultRoot() const { return firstRoot; }
    bool displaysPowered() const { return powered; }

    void join(Sight *sight);
    void leave(Sight *sight);
    // RandR tells of this root's outputs while any sight follows it.
    void followRoot(xcb_window_t root);
    void unfollowRoot(xcb_window_t root);
    void watch(xcb_window_t window);

    bool anyMonitorActive(xcb_window_t root);
    bool markedHidden(xcb_window_t window);
    // Handles what the server has sent, in order, and asks again what the
    // events say has changed, for each sight it concerns.
    void readEvents();

private:
    SightConnection() = default;
    bool open();
    bool askPower();
    void checkPower();
    // Whether the sight is still joined: a sight told of a change may end
    // another, and each is asked after before it is told.
    bool joined(const Sight *sight) const;

    xcb_connection_t *link = nullptr;
    xcb_window_t firstRoot = 0;     // the display's default screen's
    uint8_t randrEvents = 0;        // RandR's first event; 0 without RandR 1.5
    xcb_atom_t netWmState = XCB_ATOM_NONE;
    xcb_atom_t netWmStateHidden = XCB_ATOM_NONE;
    bool powered = true;
    std::vector<Sight *> sights;
    std::map<xcb_window_t, int> followedRoots;     // and how many sights follow each
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer powerCheck;
};

// None where the program does not run on X11: Qt alone tells what can be
// seen there.
std::shared_ptr<SightConnection> SightConnection::shared()
{
    if (WindowSystem::current() != WindowSystem::X11)
        return nullptr;
    static std::weak_ptr<SightConnection> current;
    if (std::shared_ptr<SightConnection> existing = current.lock())
        return existing;
    std::shared_ptr<SightConnection> made(new SightConnection);
    if (!made->open())
        return nullptr;
    current = made;
    return made;
}

bool SightConnection::open()
{
    int screenNumber = 0;
    link = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(link))
        return false;
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(link));
    for (int i = 0; i < screenNumber && screen.rem > 0; ++i)
        xcb_screen_next(&screen);
    if (screen.rem == 0)
        return false;
    firstRoot = screen.data->root;
    const xcb_intern_atom_cookie_t stateQuestion = askAtom(link, "_NET_WM_STATE");
    const xcb_intern_atom_cookie_t hiddenQuestion = askAtom(link, "_NET_WM_STATE_HIDDEN");
    netWmState = atomOf(link, stateQuestion);
    netWmStateHidden = atomOf(link, hiddenQuestion);

    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(link, &xcb_randr_id);
    if (randr && randr->present) {
        const auto version = xcbReply(
            xcb_randr_query_version_reply(link, xcb_randr_query_version(link, 1, 5), nullptr));
        if (version && (version->major_version > 1 || version->minor_version >= 5))
            randrEvents = randr->first_event;
    }
    const xcb_query_extension_reply_t *dpms = xcb_get_extension_data(link, &xcb_dpms_id);
    if (dpms && dpms->present) {
        powered = askPower();
        powerCheck.setInterval(powered ? powerCheckWhileOn : powerCheckWhileOff);
        QObject::connect(&powerCheck, &QTimer::timeout, [this] { checkPower(); });
        powerCheck.start();
    }
    notifier.reset(new QSocketNotifier(xcb_get_file_descriptor(link), QSocketNotifier::Read));
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    return true;
}

SightConnection::~SightConnection()
{
    notifier.reset();
    if (link)
        xcb_disconnect(link);
}

void SightConnection::join(Sight *sight)
{
    sights.push_back(sight);
}

void SightConnection::leave(Sight *sight)
{
    sights.erase(std::remove(sights.begin(), sights.end(), sight), sights.end());
}

bool SightConnection::joined(const Sight *sight) const
{
    return std::find(sights.begin(), sights.end(), sight) != sights.end();
}

void SightConnection::followRoot(xcb_window_t root)
{
    if (++followedRoots[root] > 1 || randrEvents == 0)
        return;
    xcb_randr_select_input(link, root,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                               | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
}

void SightConnection::unfollowRoot(xcb_window_t root)
{
    const auto followed = followedRoots.find(root);
    if (followed == followedRoots.end() || --followed->second > 0)
        return;
    followedRoots.erase(followed);
    if (randrEvents != 0)
        xcb_randr_select_input(link, root, 0);
}

void SightConnection::watch(xcb_window_t window)
{
    const uint32_t events = XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(link, window, XCB_CW_EVENT_MASK, &events);
}

void SightConnection::readEvents()
{
    bool outputsChanged = false;
    std::vector<xcb_window_t> stateChanged;
    do {
        outputsChanged = false;
        stateChanged.clear();
        while (xcb_generic_event_t *event = xcb_poll_for_event(link)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_VISIBILITY_NOTIFY) {
                const auto *visibility = reinterpret_cast<const xcb_visibility_notify_event_t *>(event);
                const std::vector<Sight *> told = sights;
                for (Sight *sight : told) {
                    if (joined(sight) && sight->window == visibility->window)
                        sight->setCovered(visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
                }
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
                if (property->atom == netWmState)
                    stateChanged.push_back(property->window);
            } else if (randrEvents != 0
                       && (type == randrEvents + XCB_RANDR_SCREEN_CHANGE_NOTIFY
                           || type == randrEvents + XCB_RANDR_NOTIFY)) {
                outputsChanged = true;
            }
            // Anything else: errors of requests on a window that has gone.
            std::free(event);
        }
        // The questions are round trips, which may read more events.
        const std::vector<Sight *> told = sights;
        for (Sight *sight : told) {
            if (outputsChanged && joined(sight))
                sight->askOutputs();
            if (joined(sight) && std::count(stateChanged.begin(), stateChanged.end(), sight->window) > 0)
                sight->askHidden();
        }
    } while (outputsChanged || !stateChanged.empty());
}

// With every output of the screen off, RandR lists no monitor.
bool SightConnection::anyMonitorActive(xcb_window_t root)
{
    if (randrEvents == 0)
        return true;
    const auto monitors = xcbReply(xcb_randr_get_monitors_reply(link, xcb_randr_get_monitors(link, root, 1), nullptr));
    return !monitors || monitors->nMonitors > 0;
}

bool SightConnection::askPower()
{
    const auto info = xcbReply(xcb_dpms_info_reply(link, xcb_dpms_info(link), nullptr));
    return !info || !info->state || info->power_level == XCB_DPMS_DPMS_MODE_ON;
}

void SightConnection::checkPower()
{
    const bool on = askPower();
    if (on != powered) {
        powered = on;
        powerCheck.setInterval(on ? powerCheckWhileOn : powerCheckWhileOff);
        const std::vector<Sight *> told = sights;
        for (Sight *sight : told) {
            if (joined(sight))
                sight->setPowered(on);
        }
    }
    readEvents();
}

// A window manager marks a window hidden (minimised, shaded) where it
// keeps it mapped, as compositing ones do for their thumbnails.
bool SightConnection::markedHidden(xcb_window_t window)
{
    if (!window || netWmState == XCB_ATOM_NONE)
        return false;
    const auto state = xcbReply(
        xcb_get_property_reply(link, xcb_get_property(link, 0, window, netWmState, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (!state || state->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(state.get()));
    const int count = xcb_get_property_value_length(state.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, netWmStateHidden) != atoms + count;
}

} // namespace

// A sight's part of the shared connection: its window and its screen.
struct WindowSight::Native final : Sight
{
    Native(WindowSight &sight, std::shared_ptr<SightConnection> shared);
    ~Native();

    // The screen whose outputs are asked about from now on.
    void followRoot(xcb_window_t newRoot);
    void setCovered(bool covered) override { owner.setCovered(covered); }
    void setPowered(bool powered) override { owner.setDisplaysPowered(powered); }
    void askOutputs() override;
    void askHidden() override;

    WindowSight &owner;
    const std::shared_ptr<SightConnection> display;     // none where the display cannot be reached
    xcb_window_t root = 0;
};

WindowSight::Native::Native(WindowSight &sight, std::shared_ptr<SightConnection> shared)
    : owner(sight)
    , display(std::move(shared))
{
    if (display)
        display->join(this);
}

WindowSight::Native::~Native()
{
    if (!display)
        return;
    if (root)
        display->unfollowRoot(root);
    display->leave(this);
}

void WindowSight::Native::followRoot(xcb_window_t newRoot)
{
    if (newRoot == root)
        return;
    if (root)
        display->unfollowRoot(root);
    root = newRoot;
    display->followRoot(root);
}

void WindowSight::Native::askOutputs()
{
    owner.setOutputsLit(display->anyMonitorActive(root));
}

void WindowSight::Native::askHidden()
{
    owner.setHidden(display->markedHidden(window));
}

WindowSight::WindowSight(std::function<void()> changedHandler)
    : changed(std::move(changedHandler))
    , native(new Native(*this, SightConnection::shared()))
{
    SightConnection *display = native->display.get();
    if (!display)
        return;
    native->followRoot(display->defaultRoot());
    outputsLit = display->anyMonitorActive(native->root);
    powered = display->displaysPowered();
    // What the round trips read is already queued: the notifier does not
    // see it.
    display->readEvents();
}

WindowSight::~WindowSight() = default;

void WindowSight::watch(WId window)
{
    Native &n = *native;
    if (!n.display || n.window == xcb_window_t(window))
        return;
    n.window = xcb_window_t(window);
    // Not mapped yet: the server tells whether it is covered once it is.
    covered = false;
    n.display->watch(n.window);
    setHidden(n.display->markedHidden(n.window));
    followScreenOf(window);
}

void WindowSight::followScreenOf(WId window)
{
    Native &n = *native;
    if (!n.display)
        return;
    xcb_connection_t *connection = n.display->connection();
    const auto geometry = xcbReply(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_window_t(window)), nullptr));
    if (geometry && geometry->root != n.root) {
        n.followRoot(geometry->root);
        setOutputsLit(n.display->anyMonitorActive(n.root));
    }
    // The round trips may have read events the notifier will not see.
    n.display->readEvents();
}

void WindowSight::setDisplaysPowered(bool on)
{
    update(powered, on);
}
