#ifndef WINDOWSIGHT_H
#define WINDOWSIGHT_H

#include <QWidget>

#include <functional>
#include <memory>

// What the window system says of whether a window of ours can be seen: the
// displays are lit (powered, with an output on), and the window, where one
// is watched, is not wholly covered by other windows. Whether the window is
// mapped, minimised or hidden is Qt's to tell (QWindow::isExposed()). One
// file per window system; changes come from the event loop.
//
// X11 tells of covered windows and of outputs; the displays' power is read
// from the DPMS extension, where the server has it. Windows reports the
// console display's state, and never a covered window.
class WindowSight
{
public:
    // changed is called, from the event loop, whenever canBeSeen() may have
    // changed.
    explicit WindowSight(std::function<void()> changed);
    ~WindowSight();

    WindowSight(const WindowSight &) = delete;
    WindowSight &operator=(const WindowSight &) = delete;

    // Watches this window from now on; call before it is mapped: X11 tells
    // whether a window is covered only when that changes.
    void watch(WId window);
    bool canBeSeen() const { return powered && outputsLit && !covered; }

    // The window system's word on the displays' power: on (or dimmed), or
    // asleep, in standby or off.
    void setDisplaysPowered(bool on);

private:
    struct Native;
    void setOutputsLit(bool lit);
    void setCovered(bool isCovered);
    void update(bool &state, bool value);

    std::function<void()> changed;
    bool powered = true;
    bool outputsLit = true;
    bool covered = false;
    std::unique_ptr<Native> native;
};

#endif // WINDOWSIGHT_H
