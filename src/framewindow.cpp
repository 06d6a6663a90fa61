#include "framewindow.h"

#include <QPainter>

FrameWindow::FrameWindow(QWidget *parent)
    : QWidget(parent)
{
    // Every pixel is painted each time: nothing to clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

FrameWindow::~FrameWindow() = default;

void FrameWindow::showFrame(const QImage &picture)
{
    frame = picture;
    update();
}

void FrameWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF shown(QPointF(0, 0), QSizeF(frame.size()) / frame.devicePixelRatio());
    if (frame.isNull() || !shown.contains(QRectF(rect())))
        painter.fillRect(rect(), Qt::black);
    if (!frame.isNull())
        painter.drawImage(QPointF(0, 0), frame);
}
