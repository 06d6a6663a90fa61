#include "windowsight.h"

// What both window systems share: each change is passed on once.
// windowsight_x11.cpp and windowsight_win32.cpp hear of the changes.

void WindowSight::setOutputsLit(bool lit)
{
    update(outputsLit, lit);
}

void WindowSight::setCovered(bool isCovered)
{
    update(covered, isCovered);
}

void WindowSight::setHidden(bool isHidden)
{
    update(hidden, isHidden);
}

void WindowSight::update(bool &state, bool value)
{
    if (state == value)
        return;
    state = value;
    if (changed)
        changed();
}
