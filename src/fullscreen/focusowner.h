#ifndef FOCUSOWNER_H
#define FOCUSOWNER_H

#include <QWidget>

#include <functional>

// Whether another program's window has the keyboard focus now: not one of
// ours (isOurs), and not none at all, as when a focused window of ours has
// just gone with its screen. One file per window system.
bool anotherProgramHasFocus(const std::function<bool(WId)> &isOurs);

#endif // FOCUSOWNER_H
