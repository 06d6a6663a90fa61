#ifndef WINDOWSIGHT_H
#define WINDOWSIGHT_H

#include <QWidget>

#include <functional>
#include <memory>

// What the window system says of whether a window of ours can be seen: the
// displays are lit (powered, with an output on the window's screen), and
// the window, where one is watched, is neither wholly covered by other
// windows nor marked hidden by the window manager. Whether the window is
// mapped, minimised or hidden is Qt's to tell (QWindow::isExposed()). One
// file per window system; changes come from the event loop.
//
// X11 tells of covered windows, of the window manager's marks and of each
// screen's outputs; the displays' power is read from the DPMS extension,
// where the server has it. Under a compositing manager X11 reports no
// window covered (docs/design.md). Windows reports the session's display
// state, and never a covered window.
class WindowSight
{
public:
    // changed is called, from the event loop, whenever canBeSeen() may have
    // changed.
    explicit WindowSight(std::function<void()> changed);
    ~WindowSight();

    WindowSight(const WindowSight &) = delete;
    WindowSight &operator=(const WindowSight &) = delete;

    // Watches this window, and the outputs of its screen, from now on; call
    // before it is mapped: X11 tells whether a window is covered only when
    // that changes.
    void watch(WId window);
    // Asks about the outputs of the screen this window is on, without
    // watching the window itself: for a window whose own sight is told
    // another way. Until a window is given, the display's default screen.
    void followScreenOf(WId window);
    bool canBeSeen() const { return powered && outputsLit && !covered && !hidden; }

    // The window system's word on the displays' power: on (or dimmed), or
    // asleep, in standby or off.
    void setDisplaysPowered(bool on);

private:
    struct Native;
    void setOutputsLit(bool lit);
    void setCovered(bool isCovered);
    void setHidden(bool isHidden);
    void update(bool &state, bool value);

    std::function<void()> changed;
    bool powered = true;
    bool outputsLit = true;
    bool covered = false;
    bool hidden = false;
    std::unique_ptr<Native> native;
};

#endif // WINDOWSIGHT_H
