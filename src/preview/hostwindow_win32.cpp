#include "hostwindow.h"

#include "platform/win32window.h"

#include <QTimer>

// The preview's window is a plain Win32 child of the host's, painted with
// GDI from the last frame. Windows destroys it together with its parent and
// tells it so (WM_DESTROY) before the handle goes; a call on a handle that
// is gone only fails.
namespace {

HWND toHwnd(qint64 handle)
{
    return reinterpret_cast<HWND>(static_cast<quintptr>(handle));
}

const wchar_t windowClassName[] = L"TarnwickPreview";

// Since Windows 10 1703 a tree of windows may not mix DPI awareness: a child
// made in another awareness than its parent's can fail to be made, or turn
// the whole process's awareness back. Qt makes this process aware of each
// monitor's DPI; the host's window may be aware of the system's alone, or of
// none. While it lives, the thread makes its windows, and takes their
// measures, in the host window's awareness. Windows before 10 1607 has
// neither call, and no such rule: there it does nothing.
class HostAwareness
{
public:
    explicit HostAwareness(HWND host)
    {
        using Get = DPI_AWARENESS_CONTEXT(WINAPI *)(HWND);
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        const auto get = reinterpret_cast<Get>(
            reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
        set = reinterpret_cast<Set>(
            reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
        const DPI_AWARENESS_CONTEXT hosts = get && set ? get(host) : nullptr;
        if (hosts)
            previous = set(hosts);
    }
    ~HostAwareness()
    {
        if (previous)
            set(previous);
    }
    HostAwareness(const HostAwareness &) = delete;
    HostAwareness &operator=(const HostAwareness &) = delete;

private:
    using Set = DPI_AWARENESS_CONTEXT(WINAPI *)(DPI_AWARENESS_CONTEXT);
    Set set = nullptr;
    DPI_AWARENESS_CONTEXT previous = nullptr;
};

} // namespace

struct HostWindow::Native
{
    static bool registerWindowClass();
    // Windows tells a child nothing when its host is hidden or minimised:
    // asked this often while the preview's window is open.
    static constexpr int shownCheckInterval = 100;      // milliseconds

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void paint(const QImage &frame, HDC deviceContext);

    HWND window = nullptr;      // the preview's; null before it is made and after its end
    QTimer shownCheck;
    bool shown = false;         // as the last check found it
};

bool HostWindow::Native::registerWindowClass()
{
    static const bool registered =
        ::registerWindowClass(windowClassName, procedure, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return registered;
}

// The window's HostWindow rides along in its user data from its creation to
// its WM_DESTROY.
LRESULT CALLBACK HostWindow::Native::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *owner = windowOwner<HostWindow>(window, message, lParam);
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paintStruct;
        HDC deviceContext = BeginPaint(window, &paintStruct);
        if (owner)
            paint(owner->frame, deviceContext);
        EndPaint(window, &paintStruct);
        return 0;
    }
    case WM_DESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (owner)
            owner->end();
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void HostWindow::Native::paint(const QImage &frame, HDC deviceContext)
{
    if (frame.isNull())
        return;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = frame.width();
    info.bmiHeader.biHeight = -frame.height();      // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(deviceContext, 0, 0, DWORD(frame.width()), DWORD(frame.height()), 0, 0, 0,
                      UINT(frame.height()), frame.constBits(), &info, DIB_RGB_COLORS);
}

HostWindow::HostWindow(qint64 nativeHandle)
    : handle(nativeHandle)
    , native(new Native)
{
}

HostWindow::~HostWindow()
{
    if (native->window) {
        goneHandler = nullptr;
        DestroyWindow(native->window);
    }
}

bool HostWindow::open()
{
    Native &n = *native;
    if (n.window)
        return true;
    if (gone || !Native::registerWindowClass())
        return false;
    // The client area in the host's own measure, and the child made in it.
    const HostAwareness awareness(toHwnd(handle));
    RECT rect = {};
    if (!GetClientRect(toHwnd(handle), &rect) || rect.right <= 0 || rect.bottom <= 0)
        return false;
    // A child of another process's window is made like any other.
    n.window = CreateWindowExW(0, windowClassName, L"Tarnwick", WS_CHILD | WS_VISIBLE, 0, 0, rect.right,
                               rect.bottom, toHwnd(handle), nullptr, GetModuleHandleW(nullptr), this);
    if (!n.window)
        return false;
    windowSize = QSize(rect.right, rect.bottom);
    // GDI takes 32-bit pixels on a screen of any depth.
    frame = QImage(windowSize, QImage::Format_RGB32);
    frame.fill(Qt::black);
    n.shown = isShown();
    n.shownCheck.setInterval(Native::shownCheckInterval);
    QObject::connect(&n.shownCheck, &QTimer::timeout, [this] {
        const bool nowShown = isShown();
        if (nowShown == native->shown)
            return;
        native->shown = nowShown;
        if (shownHandler)
            shownHandler();
    });
    n.shownCheck.start();
    return true;
}

bool HostWindow::isOpen() const
{
    return native->window != nullptr;
}

// A hidden host hides its children; a minimised one is its top-level
// window, minimised.
bool HostWindow::isShown() const
{
    if (!isOpen())
        return false;
    const HWND host = toHwnd(handle);
    return IsWindowVisible(host) && !IsIconic(GetAncestor(host, GA_ROOT));
}

void HostWindow::showFrame()
{
    if (native->window)
        RedrawWindow(native->window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void HostWindow::forgetWindow()
{
    native->window = nullptr;
    native->shownCheck.stop();
}

bool HostWindow::exists()
{
    return IsWindow(toHwnd(handle)) != FALSE;
}
