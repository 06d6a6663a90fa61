#ifndef FOCUSOWNER_H
#define FOCUSOWNER_H

#include <QWidget>

#include <functional>
#include <memory>

// Who has the keyboard focus, asked of the window system itself: Qt tells
// only of its own windows. One file per window system.
class FocusOwner
{
public:
    // isOurs tells the program's own windows from other programs'.
    explicit FocusOwner(std::function<bool(WId)> isOurs);
    ~FocusOwner();

    FocusOwner(const FocusOwner &) = delete;
    FocusOwner &operator=(const FocusOwner &) = delete;

    // Whether another program's window has the keyboard focus now: not one
    // of ours, and not none at all, as when a focused window of ours has
    // just gone with its screen.
    bool anotherProgramHasIt();

private:
    struct Native;
    std::function<bool(WId)> isOurs;
    std::unique_ptr<Native> native;
};

#endif // FOCUSOWNER_H
