/*
 * Takes the foreground window as the focus holder and tests it twice, by the caller's isOurs and
 * then by owning process.
 */
#include "focusowner.h"

#include <qt_windows.h>

// Windows activates one window at a time, the foreground window.
struct FocusOwner::Native
{
};

FocusOwner::FocusOwner(std::function<bool(WId)> ours)
    : isOurs(std::move(ours))
    , native(new Native)
{
}

FocusOwner::~FocusOwner() = default;

bool FocusOwner::anotherProgramHasIt()
{
    const HWND foreground = GetForegroundWindow();
    if (!foreground || isOurs(reinterpret_cast<WId>(foreground)))
        return false;
    // A window that isOurs rejects still counts as ours if this process created it.
    DWORD process = 0;
    GetWindowThreadProcessId(foreground, &process);
    return process != GetCurrentProcessId();
}
