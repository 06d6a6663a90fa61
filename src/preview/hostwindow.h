#ifndef HOSTWINDOW_H
#define HOSTWINDOW_H

#include <QRect>
#include <QWidget>

// The native window of a screen-saver host that a preview lives in: a Win32
// HWND or an X11 window id, as the host passes it in decimal. The calls go
// to the platform's window system; one file per platform implements them.
class HostWindow
{
public:
    explicit HostWindow(qint64 nativeHandle) : handle(nativeHandle) {}

    qint64 id() const { return handle; }

    // Makes child a child window of the host; its position then counts from
    // the top-left corner of the host's client area.
    void adopt(WId child) const;
    // The host's client area; (0, 0) at its top-left corner. Empty when the
    // host cannot be asked.
    QRect clientRect() const;
    // True while the handle names an existing window. Never fails on a
    // handle that names none.
    bool exists() const;

private:
    qint64 handle;
};

#endif // HOSTWINDOW_H
