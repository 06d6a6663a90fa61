#include "modeletter.h"
#include "modes.h"
#include "qtmain.h"
#include "startup.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    const int answered = answerInformationRequest(argc, argv);
    if (answered >= 0)
        return answered;
    reportMissingDisplay();

    // The saver writes nothing: no cache of Qt's own compiled shaders either.
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    QApplication application(argc, argv);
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
