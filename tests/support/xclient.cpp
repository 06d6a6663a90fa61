/*
 * Works an X display over a single Xlib connection: input is faked through XTest, the screen is
 * read back into a QImage, and top-level windows are followed through events on the root window.
 * With no open display, calls do nothing and report false or a null image. The two window waits
 * share the lists gone and mapped, which watchWindows() empties and waitForEvents() fills while it
 * drains the event queue.
 */
#include "xclient.h"

#include <QDeadlineTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>

#include <cstring>

XClient::XClient(const QString &displayName)
    : display(XOpenDisplay(displayName.toLocal8Bit().constData()))
{
}

XClient::~XClient()
{
    if (display)
        XCloseDisplay(display);
}

bool XClient::key(const QString &name)
{
    if (!display)
        return false;
    const KeySym symbol = XStringToKeysym(name.toLatin1().constData());
    // Only the key code is sent, without modifiers, so "A" presses the same key as "a". Zero means
    // that no key carries the symbol.
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    // Flushing sends the requests without waiting for the server, so true means sent, not yet
    // acted on.
    XFlush(display);
    return true;
}

bool XClient::click(const QPoint &position, int button)
{
    if (!display)
        return false;
    // The pointer moves first because a faked button event happens wherever the pointer is.
    XTestFakeMotionEvent(display, DefaultScreen(display), position.x(), position.y(), CurrentTime);
    XTestFakeButtonEvent(display, unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(display, unsigned(button), False, CurrentTime);
    XFlush(display);
    return true;
}

void XClient::giveFocus(quint64 window)
{
    if (!display)
        return;
    // The window must be viewable: otherwise the server answers BadMatch, which Xlib's default
    // error handler ends the process on.
    XSetInputFocus(display, Window(window), RevertToParent, CurrentTime);
    XSync(display, False);
}

QImage XClient::grab(const QRect &area) const
{
    if (!display)
        return QImage();
    const QRect screen(0, 0, DisplayWidth(display, DefaultScreen(display)),
                       DisplayHeight(display, DefaultScreen(display)));
    // XGetImage fails when the rectangle reaches beyond the root window. On a screen 1920 wide, an
    // area 100 wide at x 1900 is cut to 20.
    const QRect rect = area.isEmpty() ? screen : area & screen;
    XImage *image = XGetImage(display, DefaultRootWindow(display), rect.x(), rect.y(), unsigned(rect.width()),
                              unsigned(rect.height()), AllPlanes, ZPixmap);
    if (!image)
        return QImage();
    QImage picture(rect.size(), QImage::Format_RGB32);
    if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000
        && image->green_mask == 0xff00 && image->blue_mask == 0xff) {
        // The server's own layout is Qt's: rows copied as they are.
        for (int y = 0; y < rect.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            std::memcpy(line, image->data + qsizetype(y) * image->bytes_per_line, size_t(rect.width()) * 4);
            // The fourth byte of an X pixel carries no colour and may hold anything, while RGB32
            // expects 0xff there.
            for (int x = 0; x < rect.width(); ++x)
                line[x] |= 0xff000000u;
        }
    } else {
        // Any true-colour layout, 16 or 30 bits a pixel too: each channel
        // taken from its mask and widened to 8 bits.
        const auto channel = [](unsigned long pixel, unsigned long mask) {
            // An empty mask would keep the loop below from ever finding a set bit.
            if (mask == 0)
                return 0;
            int shift = 0;
            while (!((mask >> shift) & 1))
                ++shift;
            const unsigned long top = mask >> shift;
            // With mask 0xf800 the shift is 11 and top is 31, so a field of 16 becomes 16 * 255 /
            // 31 = 131, and 31 becomes 255.
            return int(((pixel & mask) >> shift) * 255 / top);
        };
        for (int y = 0; y < rect.height(); ++y) {
            for (int x = 0; x < rect.width(); ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                picture.setPixel(x, y, qRgb(channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                                            channel(pixel, image->blue_mask)));
            }
        }
    }
    XDestroyImage(image);
    return picture;
}

bool XClient::flameShown(const QRect &screen) const
{
    // For a 1920x1080 screen at the origin this is 80x135 pixels at (919, 742). One pixel of
    // sufficient blue is enough.
    const QRect base(screen.center().x() - 40, screen.y() + screen.height() * 11 / 16, 80, screen.height() / 8);
    const QImage image = grab(base);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qBlue(image.pixel(x, y)) >= 128)
                return true;
    return false;
}

void XClient::watchWindows()
{
    gone.clear();
    mapped.clear();
    if (!display)
        return;
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);    // events from before do not count
}

bool XClient::waitUntilGone(const QList<quint64> &windows, int timeoutMs)
{
    return waitForEvents(
        [&] {
            // An empty list is satisfied at once. A window mapped again after going still counts
            // as gone.
            for (quint64 window : windows)
                if (!gone.contains(window))
                    return false;
            return true;
        },
        timeoutMs);
}

bool XClient::waitUntilMapped(int timeoutMs)
{
    return waitForEvents([this] { return !mapped.isEmpty(); }, timeoutMs);
}

bool XClient::waitForEvents(const std::function<bool()> &condition, int timeoutMs)
{
    if (!display)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == UnmapNotify)
                gone << event.xunmap.window;
            else if (event.type == DestroyNotify)
                gone << event.xdestroywindow.window;
            else if (event.type == MapNotify)
                mapped << event.xmap.window;
        }
        // Checked again before the deadline, so that events read in the last round still count.
        if (condition())
            break;
        if (deadline.hasExpired())
            return false;
        // Sleeps until the server sends something, for at most 100 ms at a time.
        pollfd connection = { ConnectionNumber(display), POLLIN, 0 };
        poll(&connection, 1, int(qMin<qint64>(deadline.remainingTime(), 100)));
    }
    return true;
}
