#include "hostwindow.h"

#include <QCoreApplication>

#include <qt_windows.h>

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

LRESULT CALLBACK previewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

bool registerWindowClass()
{
    static const bool registered = [] {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = previewProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = windowClassName;
        return RegisterClassW(&windowClass) != 0;
    }();
    return registered;
}

} // namespace

struct HostWindow::Native
{
    void paint(HDC deviceContext) const;
    void end();

    HWND window = nullptr;      // the preview's; null before it is made and after its end
    QSize size;
    QImage frame;               // the last one shown, for WM_PAINT
    std::function<void()> goneHandler;
    bool gone = false;
};

void HostWindow::Native::paint(HDC deviceContext) const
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

void HostWindow::Native::end()
{
    if (gone)
        return;
    gone = true;
    window = nullptr;
    frame = QImage();
    // Always from the event loop, so that an end noticed before it runs
    // still ends it.
    if (goneHandler)
        QMetaObject::invokeMethod(QCoreApplication::instance(), goneHandler, Qt::QueuedConnection);
}

namespace {

LRESULT CALLBACK previewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto *native = reinterpret_cast<HostWindow::Native *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC deviceContext = BeginPaint(window, &paint);
        if (native)
            native->paint(deviceContext);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (native)
            native->end();
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

HostWindow::HostWindow(qint64 nativeHandle)
    : handle(nativeHandle)
    , native(new Native)
{
}

HostWindow::~HostWindow()
{
    if (native->window) {
        native->goneHandler = nullptr;
        DestroyWindow(native->window);
    }
}

bool HostWindow::open()
{
    Native &n = *native;
    if (n.window)
        return true;
    if (n.gone || !registerWindowClass())
        return false;
    RECT rect = {};
    if (!GetClientRect(toHwnd(handle), &rect) || rect.right <= 0 || rect.bottom <= 0)
        return false;
    // A child of another process's window is made like any other.
    n.window = CreateWindowExW(0, windowClassName, L"Tarnwick", WS_CHILD | WS_VISIBLE, 0, 0, rect.right,
                               rect.bottom, toHwnd(handle), nullptr, GetModuleHandleW(nullptr), &n);
    if (!n.window)
        return false;
    n.size = QSize(rect.right, rect.bottom);
    return true;
}

bool HostWindow::isOpen() const
{
    return native->window != nullptr;
}

QSize HostWindow::size() const
{
    return native->window ? native->size : QSize();
}

void HostWindow::present(const QImage &frame)
{
    Native &n = *native;
    if (!n.window)
        return;
    n.frame = frame;
    RedrawWindow(n.window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

bool HostWindow::exists() const
{
    return IsWindow(toHwnd(handle)) != FALSE;
}

void HostWindow::setGoneHandler(std::function<void()> handler)
{
    native->goneHandler = std::move(handler);
}

bool HostWindow::isGone() const
{
    return native->gone;
}
