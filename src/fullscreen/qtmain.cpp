#include "qtmain.h"

#include "flame/drawingpath.h"
#include "fullscreensurface.h"
#include "screenpresentation.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSurfaceFormat>
#include <QWindow>

namespace {

// Moves that pass before the next one ends the saver: a nudged desk or a
// settling mouse should not wake the machine.
constexpr qint32 tolerableMoves = 11;

} // namespace

QtMain::QtMain(QWidget *parent)
    : QtFlame(parent)
    , framesReadBack(!ScreenPresentation::driverPresents() || DrawingPath::onProcessor())
{
    for (QWidget *window : { static_cast<QWidget *>(this), static_cast<QWidget *>(&frameWindow) }) {
        window->setCursor(QCursor(Qt::BlankCursor));
        window->setFocusPolicy(Qt::StrongFocus);
        window->setMouseTracking(true);
    }
    // Above panels and always-on-top windows: topmost on Windows, above
    // the others under an X11 window manager.
    if (!framesReadBack) {
        setWindowFlag(Qt::WindowStaysOnTopHint);
        // The frames come at the view's own rate, 40 a second: a swap
        // that waited for the display's next refresh would hold the event
        // loop, and the budget would take that wait for the frame's cost.
        QSurfaceFormat presented = format();
        presented.setSwapInterval(0);
        setFormat(presented);
        return;
    }
    // Qt's own window for the view is never mapped, nor painted: the frames
    // are drawn on the widget, unseen, and go to the screen through the
    // frame window, which hands its input on to the view.
    setAttribute(Qt::WA_DontShowOnScreen);
    setUpdatesEnabled(false);
    drawFramesOnWidget();
    frameWindow.installEventFilter(this);
    frameWindow.setWindowFlag(Qt::WindowStaysOnTopHint);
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
    if (!framesReadBack)
        return const_cast<QtMain *>(this);
    return const_cast<FrameWindow *>(&frameWindow);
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

// The frame window's input is this window's.
bool QtMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &frameWindow)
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
    if (!framesReadBack)
        return;
    frameWindow.setGeometry(geometry());
    if (isFullScreen())
        FullScreenSurface::show(&frameWindow);
    else
        frameWindow.show();
}

// The frame window, where there is one, follows this one.
void QtMain::hideEvent(QHideEvent *event)
{
    QtFlame::hideEvent(event);
    if (framesReadBack)
        frameWindow.hide();
}

void QtMain::moveEvent(QMoveEvent *event)
{
    QtFlame::moveEvent(event);
    if (framesReadBack)
        frameWindow.setGeometry(geometry());
}

void QtMain::resizeEvent(QResizeEvent *event)
{
    QtFlame::resizeEvent(event);
    if (framesReadBack)
        frameWindow.setGeometry(geometry());
}

void QtMain::showCompleteFrame()
{
    if (framesReadBack)
        frameWindow.showFrame([this](QImage &picture) { readCompleteFrame(picture); });
    else
        presentCompleteFrame();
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
