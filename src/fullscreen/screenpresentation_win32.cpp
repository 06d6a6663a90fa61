#include "screenpresentation.h"

// No other process can destroy the saver's own windows on Windows: the
// driver presents into them, and nothing is read back. A frame read back
// waits for the GPU to finish it, and costs a copy as large as the screen
// each way, 40 times a second.
bool ScreenPresentation::driverPresents()
{
    return true;
}
