#include "windowsight.h"

#include "platform/win32window.h"

#include <cstring>

// Windows tells a window that asks for it when the console's display goes
// off, dims or comes on (GUID_CONSOLE_DISPLAY_STATE), right after it asks
// and at every change. A hidden window of our own asks. Windows reports no
// covered window.
namespace {

// GUID_CONSOLE_DISPLAY_STATE, spelled out: MinGW's headers declare it
// only for code that defines the GUIDs itself.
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
        if (IsEqualGUID(setting->PowerSetting, consoleDisplayState) && setting->DataLength >= sizeof(DWORD)) {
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
    if (native->window)
        native->notification = RegisterPowerSettingNotification(native->window, &consoleDisplayState,
                                                                DEVICE_NOTIFY_WINDOW_HANDLE);
}

WindowSight::~WindowSight() = default;

// Minimised and hidden windows are Qt's to tell; covered ones Windows does
// not report.
void WindowSight::watch(WId)
{
}

void WindowSight::setDisplaysPowered(bool on)
{
    update(powered, on);
}
