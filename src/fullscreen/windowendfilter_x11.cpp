#include "windowendfilter.h"

#include <xcb/xcb.h>

// Qt does not act on the destruction of its own windows: the saver learns
// of it from the event itself, which the server sends to every client that
// watches the window's structure, Qt's connection included.
bool WindowEndFilter::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case 0: {
        // What a window that is gone explains: errors on the window itself,
        // and on what Qt made for it and could not make once it had gone (a
        // graphics context, a pixmap).
        const auto *error = static_cast<const xcb_generic_error_t *>(message);
        if (destroyed.isEmpty())
            return false;
        switch (error->error_code) {
        case XCB_WINDOW:
        case XCB_DRAWABLE:
            return destroyed.contains(WId(error->resource_id));
        case XCB_G_CONTEXT:
        case XCB_PIXMAP:
            return true;
        default:
            return false;
        }
    }
    case XCB_DESTROY_NOTIFY: {
        const WId window = static_cast<const xcb_destroy_notify_event_t *>(message)->window;
        if (isOurs(window) && !destroyed.contains(window)) {
            destroyed.append(window);
            ended();
        }
        return false;
    }
    default:
        return false;
    }
}
