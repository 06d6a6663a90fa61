#include "qtmain.h"

#include <QApplication>
#include <QCursor>

namespace {

// Moves that pass before the next one ends the saver: a nudged desk or a
// settling mouse should not wake the machine.
constexpr qint32 tolerableMoves = 11;

} // namespace

QtMain::QtMain(QWidget *parent)
    : QtFlame(parent)
{
    setCursor(QCursor(Qt::BlankCursor));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

QtMain::~QtMain() = default;

void QtMain::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    endSaver();
}

void QtMain::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    if (++moveCount > tolerableMoves)
        endSaver();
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
