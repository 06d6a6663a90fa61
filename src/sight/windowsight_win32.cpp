#include "windowsight.h"

#include "platform/win32window.h"

#include <versionhelpers.h>

#include <cstring>

// Windows tells a window that asks for it when the displays of its session
// go off, dim or come on (GUID_SESSION_DISPLAY_STATUS, Windows 8 on; before
// that, the console's, GUID_CONSOLE_DISPLAY_STATE), right after it asks and
// at every change. A Remote Desktop session has displays of its own, lit
// while the console's are off. A hidden window of our own asks. Windows
// reports no covered window.
namespace {

// GUID_SESSION_DISPLAY_STATUS and GUID_CONSOLE_DISPLAY_STATE, spelled out:
// MinGW's headers declare them only for code that defines the GUIDs itself.
const GUID sessionDisplayStatus = { 0x2b84c20e, 0xad23, 0x4ddf, { 0x93, 0xdb, 0x05, 0xff, 0xbd, 0x7e, 0xfc, 0xa5 } };
const GUID consoleDisplayState = { 0x6fe69556, 0x704a, 0x47a0, { 0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47 } };
const wchar_t windowClassName[] = L"TarnwickSight";

} // namespace

struct WindowSight::Native
{
    ~Native()
    {
        if (notification)
            UnregisterPowerSettingNotification(notification);
        if (window)
            DestroyWindow(window);
    }

    static bool registerWindowClass();
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window = nullptr;
    HPOWERNOTIFY notification = nullptr;
};

bool WindowSight::Native::registerWindowClass()
{
    static const bool registered = ::registerWindowClass(windowClassName, procedure);
    return registered;
}

// The window's WindowSight rides along in its user data.
LRESULT CALLBACK WindowSight::Native::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *owner = windowOwner<WindowSight>(window, message, lParam);
    if (message == WM_POWERBROADCAST && wParam == PBT_POWERSETTINGCHANGE && owner) {
        const auto *setting = reinterpret_cast<const POWERBROADCAST_SETTING *>(lParam);
        const bool displays = IsEqualGUID(setting->PowerSetting, sessionDisplayStatus)
            || IsEqualGUID(setting->PowerSetting, consoleDisplayState);
        if (displays && setting->DataLength >= sizeof(DWORD)) {
            // 0: off, 1: on, 2: dimmed, which still shows the frames.
            DWORD state = 0;
            std::memcpy(&state, setting->Data, sizeof(state));
            owner->setDisplaysPowered(state != 0);
        }
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

WindowSight::WindowSight(std::function<void()> changedHandler)
    : changed(std::move(changedHandler))
    , native(new Native)
{
    if (!Native::registerWindowClass())
        return;
    // A top-level window of our own, never shown, that the power settings
    // are sent to.
    native->window = CreateWindowExW(0, windowClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), this);
    if (!native->window)
        return;
    const GUID &displays = IsWindows8OrGreater() ? sessionDisplayStatus : consoleDisplayState;
    native->notification = RegisterPowerSettingNotification(native->window, &displays, DEVICE_NOTIFY_WINDOW_HANDLE);
}

WindowSight::~WindowSight() = default;

// Minimised and hidden windows are Qt's to tell; covered ones Windows does
// not report.
void WindowSight::watch(WId)
{
}

// The session's display state is all the displays'.
void WindowSight::followScreenOf(WId)
{
}

void WindowSight::setDisplaysPowered(bool on)
{
    update(powered, on);
}
