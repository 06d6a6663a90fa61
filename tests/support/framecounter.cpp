/*
 * Holds a private XCB connection with one Damage object on the window, and turns that object's
 * events into a list of server timestamps. The constructor leaves damage at 0 unless each step
 * succeeds, and collect() then returns an empty list at once. The object reports once and falls
 * silent until its damage is subtracted, so collect() re-arms it after each event. The static
 * functions only do arithmetic on such lists.
 */
#include "framecounter.h"

#include <QDeadlineTimer>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <poll.h>

namespace {

// Changes of the window this close together are parts of one frame.
constexpr quint32 oneFrameMs = 3;

} // namespace

FrameCounter::FrameCounter(const QString &display, quint64 window)
    : connection(xcb_connect(display.toLocal8Bit().constData(), nullptr))
{
    if (xcb_connection_has_error(connection))
        return;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_damage_id);
    if (!extension || !extension->present)
        return;
    // The Damage extension expects a client to agree on a version before its other requests. The
    // reply itself is not used, only freed.
    std::free(xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1), nullptr));
    const xcb_damage_damage_t made = xcb_generate_id(connection);
    // NON_EMPTY sends one event when the damage goes from none to some. The checked request waits
    // for the server's answer, so a bad window id leaves damage at 0.
    xcb_generic_error_t *error = xcb_request_check(
        connection, xcb_damage_create_checked(connection, made, xcb_drawable_t(window),
                                              XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY));
    if (error) {
        std::free(error);
        return;
    }
    damage = made;
}

FrameCounter::~FrameCounter()
{
    // xcb_connect() returns an object even when connecting fails, so there is one to release in
    // either case.
    xcb_disconnect(connection);
}

QVector<quint32> FrameCounter::collect(int periodMs)
{
    QVector<quint32> times;
    if (!isValid())
        return times;
    const uint8_t notify = xcb_get_extension_data(connection, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
    // What changed before now is not counted.
    xcb_damage_subtract(connection, damage, XCB_NONE, XCB_NONE);
    // A round trip: when this reply arrives, the server has handled the subtraction, and the
    // events of earlier changes are in the queue for the loop below to drop.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection))
        std::free(event);

    const QDeadlineTimer deadline(periodMs);
    while (!deadline.hasExpired() && !xcb_connection_has_error(connection)) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            // The top bit marks events sent by another client; masking it leaves the event's type.
            if ((event->response_type & 0x7f) == notify) {
                const quint32 time = reinterpret_cast<xcb_damage_notify_event_t *>(event)->timestamp;
                // Measured from the last time kept, not the last event: 100, 102, 104 give 100 and
                // 104. The unsigned difference stays right when the server's clock wraps.
                if (times.isEmpty() || time - times.constLast() >= oneFrameMs)
                    times.append(time);
                xcb_damage_subtract(connection, damage, XCB_NONE, XCB_NONE);
                // poll() sends nothing, so without the flush the re-arming could stay in the
                // output buffer and no further event would come.
                xcb_flush(connection);
            }
            std::free(event);
        }
        pollfd descriptor = { xcb_get_file_descriptor(connection), POLLIN, 0 };
        // Waits 100 ms at most, so that a broken connection is noticed before a long period ends.
        poll(&descriptor, 1, int(std::clamp<qint64>(deadline.remainingTime(), 0, 100)));
    }
    return times;
}

QVector<double> FrameCounter::intervals(const QVector<quint32> &times)
{
    QVector<double> between;
    for (int i = 1; i < times.size(); ++i)
        between.append(double(times.at(i) - times.at(i - 1)));
    return between;
}

double FrameCounter::percentile(QVector<double> values, double fraction)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    // The nearest rank: for ten values, 0.5 gives index 4 and 0.95 index 9. The clamp turns the -1
    // of fraction 0 into the first value.
    const int index = std::clamp(int(std::ceil(fraction * values.size())) - 1, 0, int(values.size()) - 1);
    return values.at(index);
}

void FrameCounter::waitUntilSettled(int maxSeconds)
{
    double before = -1;
    for (int second = 0; second < maxSeconds; ++second) {
        const double frames = collect(1000).size();
        // 60 frames then 55 are settled (5 is within 6), 60 then 50 are not. Two seconds without
        // frames settle too.
        if (before >= 0 && std::abs(frames - before) <= 0.1 * std::max(frames, before))
            return;
        before = frames;
    }
}
