#ifndef HOSTWINDOW_H
#define HOSTWINDOW_H

#include <QImage>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>

// The native window of a screen-saver host that a preview lives in: a Win32
// HWND or an X11 window id, as the host passes it in decimal. The calls go
// to the platform's window system; one file per platform implements them.
//
// The preview shows its frames in a plain child window of the host that is
// made and fed here with the window system's own requests, never through
// OpenGL: the host destroys its window whenever it likes, and a request on a
// window that is gone only fails.
class HostWindow
{
public:
    explicit HostWindow(qint64 nativeHandle);
    ~HostWindow();

    HostWindow(const HostWindow &) = delete;
    HostWindow &operator=(const HostWindow &) = delete;

    qint64 id() const { return handle; }

    // Makes the preview's window, a child of the host at the top-left corner
    // of its client area and filling that area as it is now. False when the
    // host window does not exist (yet).
    bool open();
    bool isOpen() const;
    // The size of the preview's window; empty before it is open and after
    // its end.
    QSize size() const { return windowSize; }
    // The picture the preview's window shows: its size, in the pixel format
    // the window's screen takes, black until a frame is read into it. Null
    // before the window is open.
    QImage &picture() { return frame; }
    // Shows the picture in the preview's window now, and again whenever the
    // window system asks for it to be redrawn. Does nothing once the window
    // is gone.
    void present();
    // Why the preview cannot be shown on the host's screen, whose pixels
    // are in a format it cannot write; empty when it can.
    QString problem() const { return failure; }
    // True while the handle names an existing window. Never fails on a
    // handle that names none. Takes in what the window system has said
    // meanwhile, an end included.
    bool exists();
    // Called from the event loop, once, as soon as the window system reports
    // that the host window or the preview's window has been destroyed or
    // unmapped. From then on nothing is shown.
    void setGoneHandler(std::function<void()> handler);
    bool isGone() const { return gone; }
    // Whether the preview's window can be seen: it is open, and the host
    // neither hidden nor minimised and, where the window system tells
    // (X11), it is not wholly covered by other windows.
    bool isShown() const;
    // Called from the event loop whenever isShown() may have changed: as the
    // window system tells it (X11), or as a check a few times a second finds
    // it (Windows, which tells a child nothing of its parent's state).
    void setShownHandler(std::function<void()> handler);

private:
    // What each window system does, in its own file.
    struct Native;
    void showFrame();
    void forgetWindow();
    // The window system's word that the host or the preview's window is gone.
    void end();

    qint64 handle;
    QSize windowSize;           // the preview's window's; empty before it is open
    QImage frame;               // the picture shown, for the window's repaints too
    QString failure;
    std::function<void()> goneHandler;
    std::function<void()> shownHandler;
    bool gone = false;
    std::unique_ptr<Native> native;
};

#endif // HOSTWINDOW_H
