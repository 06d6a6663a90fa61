#include "qtmain.h"

#include <QCoreApplication>
#include <QCursor>

namespace {

// Moves that pass before the next one ends the saver: a nudged desk or a
// settling mouse should not wake the machine.
constexpr qint32 tolerableMoves = 10;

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
    QCoreApplication::quit();
}

void QtMain::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    if (moveCount++ > tolerableMoves)
        QCoreApplication::quit();
}

void QtMain::keyPressEvent(QKeyEvent *event)
{
    QWidget::keyPressEvent(event);
    QCoreApplication::quit();
}
