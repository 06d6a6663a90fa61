#include "focusowner.h"

#include <qt_windows.h>

// Windows activates one window at a time, the foreground window, and tells
// a program when its own windows lose that (WM_ACTIVATEAPP).
bool anotherProgramHasFocus(const std::function<bool(WId)> &isOurs)
{
    const HWND foreground = GetForegroundWindow();
    if (!foreground || isOurs(reinterpret_cast<WId>(foreground)))
        return false;
    DWORD process = 0;
    GetWindowThreadProcessId(foreground, &process);
    return process != GetCurrentProcessId();
}
