#include "screenpresentation.h"

#include "driverpresentation.h"
#include "march/drawingpath.h"
#include "readbackpresentation.h"

#include <QtGlobal>

ScreenPresentation::~ScreenPresentation() = default;

ScreenPresentation::Way ScreenPresentation::choose(WindowSystem::Kind windowSystem, bool onProcessor,
                                                   bool softwareDriver)
{
    if (onProcessor)
        return ReadBack;
    switch (windowSystem) {
    case WindowSystem::Windows:
        return Presented;
    // A software driver presents a frame by composing it and copying it
    // whole to the window system, on the processor: at the same cost, the
    // frame budget then draws it at half the size a frame read back is.
    case WindowSystem::Wayland:
    case WindowSystem::X11:
        return softwareDriver ? ReadBack : Presented;
    case WindowSystem::Other:
        break;
    }
    return ReadBack;
}

ScreenPresentation::Way ScreenPresentation::current()
{
    static const Way way = [] {
        const bool onProcessor = DrawingPath::onProcessor();
        const QString asked = qEnvironmentVariable("TARNWICK_PRESENTATION");
        if (!onProcessor && asked == QLatin1String("presented"))
            return Presented;
        if (!onProcessor && asked == QLatin1String("read-back"))
            return ReadBack;
        return choose(WindowSystem::current(), onProcessor, DrawingPath::softwareDriver());
    }();
    return way;
}

std::unique_ptr<ScreenPresentation> ScreenPresentation::make(QtMain &view)
{
    switch (current()) {
    case Presented:
        return std::make_unique<DriverPresentation>(view);
    case ReadBack:
        break;
    }
    return std::make_unique<ReadBackPresentation>(view);
}
