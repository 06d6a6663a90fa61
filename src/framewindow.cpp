/*
 * Each paint leaves no pixel of the widget unset: black goes down first unless the picture spans
 * the whole widget, then the picture on top.
 */
#include "framewindow.h"

#include <QPainter>

FrameWindow::FrameWindow(QWidget *parent)
    : QWidget(parent)
{
    // Every pixel is painted each time: nothing to clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

FrameWindow::~FrameWindow() = default;

void FrameWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // In logical units, as rect() is: 200 pixels at ratio 2 cover 100.
    const QRectF shown(QPointF(0, 0), QSizeF(picture.size()) / picture.devicePixelRatio());
    if (picture.isNull() || !shown.contains(QRectF(rect())))
        painter.fillRect(rect(), Qt::black);
    if (!picture.isNull())
        painter.drawImage(QPointF(0, 0), picture);
}
