#include "modeletter.h"
#include "modes.h"
#include "qtmain.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    // The saver writes nothing: no cache of Qt's own compiled shaders either.
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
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
