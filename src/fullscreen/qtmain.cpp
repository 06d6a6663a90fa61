#include "qtmain.h"

#include "fullscreensurface.h"
#include "screenpresentation.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace {

// Moves that pass before the next one ends the saver: a nudged desk or a
// settling mouse should not wake the machine.
constexpr qint32 tolerableMoves = 11;

} // namespace

QtMain::QtMain(QWidget *parent)
    : QtFlame(parent)
    , presentation(ScreenPresentation::make(*this))
{
    QWidget *const screen = screenWindow();
    for (QWidget *window : { static_cast<QWidget *>(this), screen }) {
        window->setCursor(QCursor(Qt::BlankCursor));
        window->setFocusPolicy(Qt::StrongFocus);
        window->setMouseTracking(true);
    }
    if (screen != this)
        screen->installEventFilter(this);
}

QtMain::~QtMain() = default;

// Qt puts a new window on the first screen that holds its geometry, and the
// screens of a display's separate X screens all start at (0, 0): the frame
// window is made on its screen first. Moved there later, it would be made
// anew.
void QtMain::placeOn(QScreen *screen)
{
    QWidget *const window = screenWindow();
    FullScreenSurface::cover(window, screen);
    window->winId();
    window->windowHandle()->setScreen(screen);
    setGeometry(screen->geometry());
}

QWidget *QtMain::screenWindow() const
{
    return presentation->screenWindow();
}

void QtMain::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    endSaver();
}

// A move counts where the pointer has moved over this window: not where a
// window came, moved or was resized under a still pointer (the pointer is
// then where it was relative to the window, or the window learns only now
// where it is), nor where a change of the screens put it.
void QtMain::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    const bool moved = pointerKnown && event->pos() != pointerAt;
    pointerAt = event->pos();
    pointerKnown = true;
    if (moved && ++moveCount > tolerableMoves)
        endSaver();
}

void QtMain::enterEvent(QEvent *event)
{
    QtFlame::enterEvent(event);
    pointerAt = static_cast<QEnterEvent *>(event)->pos();
    pointerKnown = true;
}

void QtMain::screensChanged()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *saverWindow = qobject_cast<QtMain *>(window))
            saverWindow->pointerKnown = false;
    }
}

void QtMain::keyPressEvent(QKeyEvent *event)
{
    QWidget::keyPressEvent(event);
    endSaver();
}

// Asked to close from outside (a window manager, another program): the
// saver ends, rather than go on with this screen's desktop uncovered.
void QtMain::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    endSaver();
}

// The screen window's input, where it is another window, is this window's.
bool QtMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this || watched != screenWindow())
        return QtFlame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    case QEvent::MouseButtonPress:
        mousePressEvent(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseMove:
        mouseMoveEvent(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::Enter:
        enterEvent(event);
        return true;
    case QEvent::Close:
        closeEvent(static_cast<QCloseEvent *>(event));
        return true;
    default:
        return false;
    }
}

void QtMain::showEvent(QShowEvent *event)
{
    QtFlame::showEvent(event);
    presentation->viewShown();
}

void QtMain::hideEvent(QHideEvent *event)
{
    QtFlame::hideEvent(event);
    presentation->viewHidden();
}

void QtMain::moveEvent(QMoveEvent *event)
{
    QtFlame::moveEvent(event);
    presentation->viewGeometryChanged();
}

void QtMain::resizeEvent(QResizeEvent *event)
{
    QtFlame::resizeEvent(event);
    presentation->viewGeometryChanged();
}

void QtMain::showCompleteFrame()
{
    presentation->showFrame();
}

void QtMain::endSaver()
{
    // The desktop comes back at once, on every screen; the windows and their
    // GL resources go once the event loop has stopped.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (qobject_cast<QtMain *>(window))
            window->hide();
    }
    QCoreApplication::quit();
}
