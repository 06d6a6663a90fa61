#include "modes.h"

#include "dialogs/qtsettings.h"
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
    // A window handle the host appends to "/c" is not used: the dialog is
    // always a top-level window.
    QScopedPointer<QtSettings> settings(new QtSettings);
    settings->show();
    return QApplication::exec();
}
