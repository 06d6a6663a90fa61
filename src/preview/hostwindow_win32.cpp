#include "hostwindow.h"

#include <qt_windows.h>

namespace {

HWND toHwnd(qint64 handle)
{
    return reinterpret_cast<HWND>(static_cast<quintptr>(handle));
}

} // namespace

void HostWindow::adopt(WId child) const
{
    SetParent(reinterpret_cast<HWND>(child), toHwnd(handle));
}

QRect HostWindow::clientRect() const
{
    RECT rect = {};
    if (!GetClientRect(toHwnd(handle), &rect))
        return QRect();
    return QRect(0, 0, rect.right, rect.bottom);
}

bool HostWindow::exists() const
{
    return IsWindow(toHwnd(handle)) != FALSE;
}
