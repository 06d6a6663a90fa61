#include "screenpresentation.h"

// Any X client may destroy any window, and a driver presenting into a
// window that is gone can take the process down with it (llvmpipe did):
// the frames are read back and shown with the X server's own requests,
// which on a window that is gone only fail.
bool ScreenPresentation::driverPresents()
{
    return false;
}
