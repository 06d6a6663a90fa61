#include "blackbackground.h"

// Qt's windows erase nothing themselves on Windows: the program paints the
// black.
bool setBlackBackground(WId)
{
    return false;
}
