#include "framewindow.h"

#include "platform/blackbackground.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPainter>

FrameWindow::FrameWindow(QWidget *parent)
    : QWidget(parent)
{
    // Every pixel is painted each time: nothing to clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

FrameWindow::~FrameWindow() = default;

// Until the first frame the window system shows the window black, where it
// can: nothing is painted, nor put on the screen, while that frame is drawn.
void FrameWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (isWindow() && !frameShown && setBlackBackground(winId()))
        setUpdatesEnabled(false);
}

void FrameWindow::showFrame(const std::function<void(QImage &)> &reader)
{
    frameShown = true;
    if (!updatesEnabled())
        setUpdatesEnabled(true);
    pendingReader = &reader;
    repaint();
    pendingReader = nullptr;
}

void FrameWindow::setSizeHints(const QSize &preferred, const QSize &least)
{
    preferredSize = preferred;
    leastSize = least;
    updateGeometry();
}

QSize FrameWindow::sizeHint() const
{
    return preferredSize.isValid() ? preferredSize : QWidget::sizeHint();
}

QSize FrameWindow::minimumSizeHint() const
{
    return leastSize.isValid() ? leastSize : QWidget::minimumSizeHint();
}

QImage *FrameWindow::windowPixels()
{
    QBackingStore *store = isWindow() ? backingStore() : nullptr;
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image ? static_cast<QImage *>(device) : nullptr;
}

// The window keeps what it was last painted with until Qt gives it new
// pixels: a frame read into them stays there, and needs no painting again.
void FrameWindow::paintEvent(QPaintEvent *)
{
    QImage *pixels = windowPixels();
    if (pendingReader) {
        framePixels = nullptr;
        if (pixels && pixels->size() != misfit) {
            QImage inPlace(pixels->bits(), pixels->width(), pixels->height(), pixels->bytesPerLine(),
                           pixels->format());
            (*pendingReader)(inPlace);
            if (inPlace.constBits() == pixels->constBits()) {
                framePixels = pixels->constBits();
                framePixelsSize = pixels->size();
                picture = QImage();
                misfit = QSize();
                return;
            }
            // The frame did not fit the window's pixels: it came in a
            // picture of its own, as the next ones will while they stay so.
            picture = inPlace;
            misfit = pixels->size();
        } else {
            (*pendingReader)(picture);
        }
    }
    QPainter painter(this);
    if (pixels && framePixels == pixels->constBits() && framePixelsSize == pixels->size()) {
        // Painted anywhere else (a grab), the frame comes from the window's
        // pixels.
        if (painter.paintEngine()->paintDevice() != pixels)
            painter.drawImage(QPointF(0, 0), *pixels);
        return;
    }
    const QRectF shown(QPointF(0, 0), QSizeF(picture.size()) / picture.devicePixelRatio());
    if (picture.isNull() || !shown.contains(QRectF(rect())))
        painter.fillRect(rect(), Qt::black);
    if (!picture.isNull())
        painter.drawImage(QPointF(0, 0), picture);
}
