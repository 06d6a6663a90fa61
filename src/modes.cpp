#include "modes.h"

#include "dialogs/qtsettings.h"
#include "fullscreen/qtmain.h"
#include "fullscreen/saverwindows.h"
#include "platform/windowsystem.h"
#include "preview/qtpreview.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>

namespace {

// One line on standard error, for a failure the user can act on.
void complain(const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(message));
}

} // namespace

int runFullScreen(QList<QSharedPointer<QtMain>> &windows, const QList<QScreen *> &screens)
{
    if (screens.isEmpty())
        return 0;

    SaverWindows saverWindows(windows);
    saverWindows.cover(screens);
    return QApplication::exec();
}

int runPreview(const QStringList &arguments)
{
    // Without a window to live in, a preview would wait for ever.
    if (arguments.size() < 3) {
        complain(QStringLiteral("/p needs the decimal handle of the host's preview window"));
        return 2;
    }
    const QString &handleText = arguments.at(2);
    if (QtPreview::handleFromText(handleText) == 0) {
        complain(QStringLiteral("not a window handle: \"%1\"").arg(handleText));
        return 2;
    }

    // A Wayland client cannot live in another client's window: the host's
    // preview is for X11 (XWayland too) and Windows.
    if (WindowSystem::current() == WindowSystem::Wayland) {
        complain(QStringLiteral("/p cannot show a preview inside another program's window on Wayland"));
        return 2;
    }

    QScopedPointer<QtPreview> preview(new QtPreview(handleText));
    preview->show();
    if (!preview->problem().isEmpty()) {
        complain(preview->problem());
        return 1;
    }
    if (!preview->hasHost()) {
        complain(QStringLiteral("no window %1 appeared to show the preview in").arg(handleText));
        return 1;
    }
    return QApplication::exec();
}

int runSettings()
{
    // A window handle the host appends to "/c" is not used: the dialog is
    // always a top-level window.
    QScopedPointer<QtSettings> settings(new QtSettings);
    settings->show();
    return QApplication::exec();
}
