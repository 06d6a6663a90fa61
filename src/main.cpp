#include "modeletter.h"
#include "modes.h"
#include "qtmain.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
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
