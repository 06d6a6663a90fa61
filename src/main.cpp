#include "fullscreen/fullscreensurface.h"
#include "fullscreen/qtmain.h"
#include "modeletter.h"
#include "modes.h"
#include "startup.h"

#include <QAccessible>
#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    const int answered = answerInformationRequest(argc, argv);
    if (answered >= 0)
        return answered;
    reportMissingDisplay();

    setApplicationAttributes();
    QStringList commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine << QString::fromLocal8Bit(argv[i]);
    if (modeLetter(commandLine) == 's')
        FullScreenSurface::choose();
    QApplication application(argc, argv);
    // Qt asks whether assistive technology listens when the first window is
    // shown. On X11 that connects to the session bus, and where none runs,
    // D-Bus starts its own: a fork of this whole process, after which every
    // page it has is copied again at its next write. Asked now, the process
    // is small, and the frame buffers, made after it, pay nothing.
    QAccessible::isActive();
    // The command is lower-case on Linux; the name the windows and dialogs
    // show is the program's own.
    QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));
    const QStringList arguments = QCoreApplication::arguments();
    // Declared before the dispatch so that the full-screen windows go
    // after the event loop and before the application object.
    QList<QSharedPointer<QtMain>> windows;

    switch (modeLetter(arguments)) {
    case 's':
        return runFullScreen(windows, QGuiApplication::screens());
    case 'p':
        return runPreview(arguments);
    default:
        return runSettings();
    }
}
