#include "rendererreport.h"

// WGL has no word of its own on it: the driver's name tells.
std::optional<bool> RendererReport::accelerated()
{
    return std::nullopt;
}
