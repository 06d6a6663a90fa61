#include "hostwindow.h"

#include "platform/xcbreply.h"

#include <QSocketNotifier>
#include <QtEndian>

#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

// A connection of our own to the display Qt uses. The preview's window is
// made on it and frames are put into that window with plain PutImage
// requests. A request on a window that is gone yields an error that is read
// and dropped, never a fatal X error; and the window's end, or its host's,
// arrives on it as an event.
namespace {

bool isWindowId(qint64 handle)
{
    return handle > 0 && handle <= std::numeric_limits<xcb_window_t>::max();
}

// The screen whose root window this is.
const xcb_screen_t *screenOf(const xcb_setup_t *setup, xcb_window_t root)
{
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem > 0; xcb_screen_next(&screen)) {
        if (screen.data->root == root)
            return screen.data;
    }
    return nullptr;
}

// The picture format whose bits a screen's root visual takes as they are,
// or Format_Invalid. Those formats glReadPixels writes itself.
QImage::Format pictureFormat(const xcb_setup_t *setup, const xcb_screen_t &screen)
{
    // A picture's rows are padded to 32 bits; so must the server's be.
    uint8_t bitsPerPixel = 0;
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem > 0; xcb_format_next(&format)) {
        if (format.data->depth == screen.root_depth && format.data->scanline_pad == 32)
            bitsPerPixel = format.data->bits_per_pixel;
    }
    const xcb_visualtype_t *visual = nullptr;
    for (auto depth = xcb_screen_allowed_depths_iterator(&screen); depth.rem > 0; xcb_depth_next(&depth)) {
        for (auto type = xcb_depth_visuals_iterator(depth.data); type.rem > 0; xcb_visualtype_next(&type)) {
            if (type.data->visual_id == screen.root_visual)
                visual = type.data;
        }
    }
    // Pixels kept as words go to the server as they are: its byte order
    // must be ours.
    const bool msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR
        || msbFirst != (QSysInfo::ByteOrder == QSysInfo::BigEndian))
        return QImage::Format_Invalid;
    // The masks as a server that reads the bytes first to last, least
    // significant first, sees them. Pictures that keep their pixels as
    // bytes (RGBX8888, RGB888, BGR888) put them in the other places of the
    // value where the server reads the most significant byte first.
    const struct
    {
        uint8_t depth, bitsPerPixel;
        uint32_t red, green, blue;
        QImage::Format format;
        bool bytes;
    } formats[] = {
        { 24, 32, 0xff0000, 0xff00, 0xff, QImage::Format_RGB32, false },
        { 24, 32, 0xff, 0xff00, 0xff0000, QImage::Format_RGBX8888, true },
        { 30, 32, 0x3ff00000, 0xffc00, 0x3ff, QImage::Format_RGB30, false },
        { 30, 32, 0x3ff, 0xffc00, 0x3ff00000, QImage::Format_BGR30, false },
        { 16, 16, 0xf800, 0x7e0, 0x1f, QImage::Format_RGB16, false },
        { 15, 16, 0x7c00, 0x3e0, 0x1f, QImage::Format_RGB555, false },
        { 24, 24, 0xff0000, 0xff00, 0xff, QImage::Format_BGR888, true },
        { 24, 24, 0xff, 0xff00, 0xff0000, QImage::Format_RGB888, true },
    };
    for (const auto &known : formats) {
        const auto seen = [&known, msbFirst](uint32_t mask) {
            return known.bytes && msbFirst ? qbswap(mask) >> (32 - known.bitsPerPixel) : mask;
        };
        if (known.depth == screen.root_depth && known.bitsPerPixel == bitsPerPixel
            && seen(known.red) == visual->red_mask && seen(known.green) == visual->green_mask
            && seen(known.blue) == visual->blue_mask)
            return known.format;
    }
    return QImage::Format_Invalid;
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const auto answer = xcbReply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

struct HostWindow::Native
{
    ~Native()
    {
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);    // the server destroys our window with it
    }

    // Handles what the server has sent, in order, and asks again what the
    // events say has changed.
    void readEvents(HostWindow &owner);
    // Sends what is queued. Sending may read what the server has sent
    // meanwhile, which the notifier then does not see: it is handled from
    // the event loop, at once.
    void flush(HostWindow &owner);
    // Watches the windows the host lies in, up to the root: unmapping any
    // of them hides the preview as well, and X tells the preview's window
    // nothing of it.
    void watchAncestors();
    bool isViewable();
    // Sets what isShown() rests on, and tells the owner when it changed.
    void update(HostWindow &owner, bool &state, bool value);

    xcb_connection_t *connection = nullptr;
    xcb_window_t host = 0;
    xcb_window_t window = 0;    // the preview's; 0 before it is made and after its end
    xcb_gcontext_t context = 0;
    uint8_t depth = 0;
    bool covered = false;       // wholly, by other windows, the host's among them
    bool viewable = true;       // the host and every window it lies in are mapped
    std::vector<xcb_window_t> ancestors;    // the host's, from its parent up, the root left out
    std::unique_ptr<QSocketNotifier> notifier;
};

void HostWindow::Native::readEvents(HostWindow &owner)
{
    if (!connection)
        return;
    bool viewChanged = false;
    bool chainChanged = false;
    const auto isAncestor = [this](xcb_window_t which) {
        return std::find(ancestors.cbegin(), ancestors.cend(), which) != ancestors.cend();
    };
    do {
        viewChanged = false;
        chainChanged = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            switch (event->response_type & 0x7f) {
            case XCB_EXPOSE:
                if (reinterpret_cast<xcb_expose_event_t *>(event)->count == 0)
                    owner.showFrame();
                break;
            case XCB_DESTROY_NOTIFY: {
                const xcb_window_t which = reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window;
                if (which == window || which == host)
                    owner.end();
                break;
            }
            case XCB_UNMAP_NOTIFY: {
                const xcb_window_t which = reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window;
                if (which == window || which == host)
                    owner.end();
                else
                    viewChanged = viewChanged || isAncestor(which);
                break;
            }
            case XCB_MAP_NOTIFY:
                viewChanged = viewChanged || isAncestor(reinterpret_cast<xcb_map_notify_event_t *>(event)->window);
                break;
            case XCB_REPARENT_NOTIFY: {
                const xcb_window_t which = reinterpret_cast<xcb_reparent_notify_event_t *>(event)->window;
                chainChanged = chainChanged || which == host || isAncestor(which);
                break;
            }
            case XCB_VISIBILITY_NOTIFY: {
                const auto *visibility = reinterpret_cast<const xcb_visibility_notify_event_t *>(event);
                if (visibility->window == window)
                    update(owner, covered, visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
                break;
            }
            default:
                break;          // errors of requests on a window that has just gone
            }
            std::free(event);
        }
        // A broken connection leaves nothing to show into.
        if (xcb_connection_has_error(connection)) {
            owner.end();
            return;
        }
        // The questions are round trips, which may read more events.
        if (chainChanged)
            watchAncestors();
        if ((viewChanged || chainChanged) && window)
            update(owner, viewable, isViewable());
    } while (viewChanged || chainChanged);
}

void HostWindow::Native::flush(HostWindow &owner)
{
    xcb_flush(connection);
    QMetaObject::invokeMethod(
        notifier.get(), [this, &owner] { readEvents(owner); }, Qt::QueuedConnection);
}

void HostWindow::Native::watchAncestors()
{
    const uint32_t none = 0;
    for (const xcb_window_t ancestor : ancestors)
        xcb_change_window_attributes(connection, ancestor, XCB_CW_EVENT_MASK, &none);
    ancestors.clear();
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (xcb_window_t child = host;;) {
        const auto tree = xcbReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, child), nullptr));
        if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root)
            break;
        child = tree->parent;
        ancestors.push_back(child);
        // Selected before its state is asked: no change comes unseen.
        xcb_change_window_attributes(connection, child, XCB_CW_EVENT_MASK, &events);
    }
}

// X counts a window viewable while it and all the windows it lies in are
// mapped.
bool HostWindow::Native::isViewable()
{
    const auto attributes = xcbReply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

void HostWindow::Native::update(HostWindow &owner, bool &state, bool value)
{
    if (state == value)
        return;
    state = value;
    if (owner.shownHandler)
        owner.shownHandler();
}

HostWindow::HostWindow(qint64 nativeHandle)
    : handle(nativeHandle)
    , native(new Native)
{
    native->connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(native->connection)) {
        xcb_disconnect(native->connection);
        native->connection = nullptr;
    }
    if (isWindowId(handle))
        native->host = xcb_window_t(handle);
}

HostWindow::~HostWindow() = default;

bool HostWindow::open()
{
    Native &n = *native;
    if (n.window)
        return true;
    if (!n.connection || !n.host || gone)
        return false;
    xcb_connection_t *connection = n.connection;
    const auto geometry = xcbReply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, n.host), nullptr));
    if (!geometry || geometry->width == 0 || geometry->height == 0)
        return false;

    // Frames are put in the pixels of the screen the host is on, whichever
    // screen of the display that is, bit for bit as its root visual takes
    // them.
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const xcb_screen_t *screen = screenOf(setup, geometry->root);
    if (!screen)
        return false;
    const QImage::Format format = pictureFormat(setup, *screen);
    if (format == QImage::Format_Invalid) {
        failure = QStringLiteral("cannot show the preview on a screen of depth %1: its pixels are in a format "
                                 "the preview cannot write")
                      .arg(screen->root_depth);
        return false;
    }
    n.depth = screen->root_depth;

    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t values[] = {
        screen->black_pixel,                                              // background
        0,                                                                // border
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY
            | XCB_EVENT_MASK_VISIBILITY_CHANGE,                           // events
        screen->default_colormap,
    };
    // The root's visual, whatever the host's; its input goes on to the host.
    const xcb_void_cookie_t made = xcb_create_window_checked(
        connection, n.depth, window, n.host, 0, 0, geometry->width, geometry->height, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
    if (xcb_generic_error_t *error = xcb_request_check(connection, made)) {
        std::free(error);       // the host is gone, or was never there
        return false;
    }
    // The host's own end is told to us as well, and the unmapping of any
    // window it lies in.
    const uint32_t hostEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, n.host, XCB_CW_EVENT_MASK, &hostEvents);
    n.watchAncestors();
    const uint32_t pid = uint32_t(::getpid());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    static const char name[] = "Tarnwick";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof(name) - 1, name);
    n.context = xcb_generate_id(connection);
    xcb_create_gc(connection, n.context, window, 0, nullptr);
    xcb_map_window(connection, window);
    // A round trip: the host's events are selected before anything is drawn.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    n.window = window;
    n.viewable = n.isViewable();
    windowSize = QSize(geometry->width, geometry->height);
    frame = QImage(windowSize, format);
    frame.fill(Qt::black);
    n.notifier.reset(new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read));
    QObject::connect(n.notifier.get(), &QSocketNotifier::activated, [this] { native->readEvents(*this); });
    // What the round trips read is already queued: the notifier does not
    // see it.
    n.readEvents(*this);
    return n.window != 0;
}

bool HostWindow::isOpen() const
{
    return native->window != 0;
}

// The host's own end, or its unmapping, ends the preview: covering windows
// and the windows it lies in are left to tell.
bool HostWindow::isShown() const
{
    return isOpen() && !native->covered && native->viewable;
}

// Puts the frame into the window, in requests the server accepts.
void HostWindow::showFrame()
{
    Native &n = *native;
    if (!n.window || frame.isNull())
        return;
    // Whatever lies beyond the window is clipped by the server.
    const int height = std::min(frame.height(), windowSize.height());
    const uint32_t header = sizeof(xcb_put_image_request_t);
    const uint32_t maximum = xcb_get_maximum_request_length(n.connection) * 4;
    const int rowsPerRequest = std::max(1, int((maximum - header) / uint32_t(frame.bytesPerLine())));
    for (int row = 0; row < height; row += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, height - row);
        xcb_put_image(n.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, n.window, n.context, uint16_t(frame.width()),
                      uint16_t(rows), 0, int16_t(row), 0, n.depth, uint32_t(frame.bytesPerLine() * rows),
                      frame.constScanLine(row));
    }
    n.flush(*this);
}

void HostWindow::forgetWindow()
{
    native->window = 0;
    if (native->notifier)
        native->notifier->setEnabled(false);
}

bool HostWindow::exists()
{
    xcb_connection_t *connection = native->connection;
    if (!connection || !native->host)
        return false;
    xcb_generic_error_t *error = nullptr;
    const auto attributes = xcbReply(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, native->host), &error));
    std::free(error);
    // What the events may not have told: whether the host lies in a window
    // that is unmapped.
    if (attributes && native->window)
        native->update(*this, native->viewable, attributes->map_state == XCB_MAP_STATE_VIEWABLE);
    // The round trip may have read events the notifier will not see.
    native->readEvents(*this);
    return attributes != nullptr;
}
