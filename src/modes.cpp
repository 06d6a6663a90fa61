#include "modes.h"

#include "qtmain.h"

#include <QApplication>
#include <QScreen>

int runFullScreen(QList<QSharedPointer<QtMain>> &windows, const QList<QScreen *> &screens)
{
    if (screens.isEmpty())
        return 0;

    for (QScreen *screen : screens) {
        QSharedPointer<QtMain> window(new QtMain);
        windows.append(window);
        window->setGeometry(screen->geometry());
        window->showFullScreen();
    }
    return QApplication::exec();
}

int runPreview(const QStringList &arguments)
{
    Q_UNUSED(arguments)
    return 0;
}

int runSettings()
{
    return 0;
}
