// previewhost <width> <height> <timeout in ms> [<lifetime in ms> [<awareness>]]
//
// A screen-saver host's preview window, as the Windows control panel makes
// one: a real top-level Win32 window whose client area is width x height.
// Prints "hwnd <decimal handle>" once the window is shown. Once a visible
// child window has appeared in it, it prints
// "child <x> <y> <width> <height> <awareness> <host's awareness>" for each
// visible child (relative to its client area, and the DPI awareness of the
// child and of the host's window), lets the preview run
// for the lifetime (0 unless given), destroys its window and exits with 0.
// When none has appeared within the timeout, it destroys its window all the
// same and exits with 1. The window is made in the DPI awareness given:
// unaware, system or per-monitor (version 2, as the control panel's
// windows, or 1 where the system has no version 2), the thread's own where
// none is given.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT_PTR lookTimer = 1;
constexpr UINT_PTR endTimer = 2;
constexpr UINT lookInterval = 100;      // milliseconds
UINT lifetime = 0;                      // milliseconds
ULONGLONG deadline = 0;
int exitCode = 0;

struct Awareness {
    const char *name;
    DPI_AWARENESS_CONTEXT context;
};

const Awareness awarenesses[] = {
    { "unaware", DPI_AWARENESS_CONTEXT_UNAWARE },
    { "system", DPI_AWARENESS_CONTEXT_SYSTEM_AWARE },
    { "per-monitor", DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 },
};

const char *awarenessName(HWND window)
{
    const DPI_AWARENESS_CONTEXT context = GetWindowDpiAwarenessContext(window);
    for (const Awareness &awareness : awarenesses)
        if (context && AreDpiAwarenessContextsEqual(context, awareness.context))
            return awareness.name;
    // Per-monitor version 1.
    return context && GetAwarenessFromDpiAwarenessContext(context) == DPI_AWARENESS_PER_MONITOR_AWARE
        ? "per-monitor-1"
        : "unknown";
}

BOOL CALLBACK findVisibleChild(HWND child, LPARAM found)
{
    if (!IsWindowVisible(child))
        return TRUE;
    *reinterpret_cast<bool *>(found) = true;
    return FALSE;
}

BOOL CALLBACK printChild(HWND child, LPARAM parent)
{
    // GetParent would name the owner of a window without WS_CHILD.
    if (GetAncestor(child, GA_PARENT) != reinterpret_cast<HWND>(parent) || !IsWindowVisible(child))
        return TRUE;
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(HWND_DESKTOP, reinterpret_cast<HWND>(parent), reinterpret_cast<POINT *>(&rect), 2);
    std::printf("child %ld %ld %ld %ld %s %s\n", rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top, awarenessName(child), awarenessName(reinterpret_cast<HWND>(parent)));
    return TRUE;
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == lookTimer) {
            bool found = false;
            EnumChildWindows(window, findVisibleChild, reinterpret_cast<LPARAM>(&found));
            if (!found && GetTickCount64() < deadline)
                return 0;
            KillTimer(window, lookTimer);
            EnumChildWindows(window, printChild, reinterpret_cast<LPARAM>(window));
            std::fflush(stdout);
            exitCode = found ? 0 : 1;
            if (found && lifetime > 0)
                SetTimer(window, endTimer, lifetime, nullptr);
            else
                DestroyWindow(window);
        } else if (wParam == endTimer) {
            DestroyWindow(window);
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr, "usage: previewhost <width> <height> <timeout in ms> [<lifetime in ms> [<awareness>]]\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), timeout = std::atoi(argv[3]);
    if (argc >= 5)
        lifetime = UINT(std::atoi(argv[4]));
    if (argc == 6) {
        const Awareness *chosen = nullptr;
        for (const Awareness &awareness : awarenesses)
            if (std::strcmp(argv[5], awareness.name) == 0)
                chosen = &awareness;
        const bool set = chosen
            && (SetThreadDpiAwarenessContext(chosen->context)
                || (chosen->context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
                    && SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)));
        if (!set) {
            std::fprintf(stderr, "previewhost: cannot make windows %s\n", argv[5]);
            return 2;
        }
    }

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    windowClass.lpszClassName = L"TarnwickPreviewHost";
    RegisterClassW(&windowClass);

    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT frame = { 0, 0, width, height };
    AdjustWindowRect(&frame, style, FALSE);
    HWND window = CreateWindowW(windowClass.lpszClassName, L"Preview host", style, 40, 40,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    if (!window) {
        std::fprintf(stderr, "previewhost: CreateWindow failed (%lu)\n", GetLastError());
        return 1;
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    deadline = GetTickCount64() + ULONGLONG(timeout);
    SetTimer(window, lookTimer, lookInterval, nullptr);
    std::printf("hwnd %llu\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    std::fflush(stdout);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return exitCode;
}
