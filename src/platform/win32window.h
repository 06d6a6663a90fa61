#ifndef WIN32WINDOW_H
#define WIN32WINDOW_H

#include <qt_windows.h>

// What the plain Win32 windows of our own share: a class registered once,
// and the object that owns a window carried in its user data.

// Registers the window class; true once it is there.
inline bool registerWindowClass(const wchar_t *name, WNDPROC procedure, HBRUSH background = nullptr)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = name;
    return RegisterClassW(&windowClass) != 0;
}

// The window's owner, passed as the creation parameter of CreateWindowExW
// and kept in the window's user data from WM_NCCREATE on; null before.
template<typename Owner>
Owner *windowOwner(HWND window, UINT message, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    return reinterpret_cast<Owner *>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

#endif // WIN32WINDOW_H
