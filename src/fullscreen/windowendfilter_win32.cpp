#include "windowendfilter.h"

// Windows destroys a window only at the request of the thread that made it:
// no other program can take ours away, and there is nothing to watch.
bool WindowEndFilter::nativeEventFilter(const QByteArray &, void *, long *)
{
    return false;
}
