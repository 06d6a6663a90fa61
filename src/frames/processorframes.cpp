#include "processorframes.h"

#include "march/cpuflame.h"
#include "pixellayout.h"

#include <QPainter>

ProcessorFrames::ProcessorFrames() = default;

ProcessorFrames::~ProcessorFrames() = default;

// Nothing waits for a context: the frames can start now.
void ProcessorFrames::viewShown()
{
    if (!flame)
        flame.reset(new CpuFlame);
}

// A new frame starts from the frame before, scaled, as a new frame buffer
// does; one shown at another size starts black.
bool ProcessorFrames::prepare(const QSize &drawn, const QSize &shown)
{
    if (frame.size() == drawn && frameShownSize == shown)
        return false;
    if (!frame.isNull() && frameShownSize == shown) {
        frame = frame.scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        frame = QImage(drawn, QImage::Format_RGB32);
        frame.fill(Qt::black);
    }
    frameShownSize = shown;
    return true;
}

void ProcessorFrames::drawRows(float time, int firstRow, int rows)
{
    if (!frame.isNull())
        flame->draw(frame, time, firstRow, rows);
}

// Scaled up where it was drawn smaller, into any picture a painter can
// paint on.
void ProcessorFrames::read(QImage &picture, const QSize &shown)
{
    if (picture.size() != shown || PixelLayout::of(picture.format()).bytes == 0)
        picture = QImage(shown, QImage::Format_RGB32);
    if (picture.isNull() || frame.isNull())
        return;
    if (FrameScaler::writes(picture.format())) {
        scaler.scale(frame, picture);
    } else {
        picture.setDevicePixelRatio(1);
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, frame.size() != shown);
        painter.drawImage(QRect(QPoint(0, 0), shown), frame);
    }
}
