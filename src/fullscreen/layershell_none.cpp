#include "layershell.h"

// Built without the layer shell: Qt's full-screen windows are all there is.
bool LayerShell::choose()
{
    return false;
}

void LayerShell::cover(QWidget *, QScreen *)
{
}
