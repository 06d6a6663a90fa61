#ifndef PROCESSORFRAMES_H
#define PROCESSORFRAMES_H

#include "framescaler.h"
#include "framesource.h"

#include <QScopedPointer>

class CpuFlame;

// Frames drawn on the processor (CpuFlame), for a driver that cannot draw
// the flame: each over the one before in a picture of their own, as in a
// framebuffer, scaled up as they are read where they were drawn smaller.
// No OpenGL call is made.
class ProcessorFrames : public FrameSource
{
public:
    ProcessorFrames();
    ~ProcessorFrames() override;

    bool isReady() const override { return flame != nullptr; }
    void viewShown() override;
    bool prepare(const QSize &drawn, const QSize &shown) override;
    void drawRows(float time, int firstRow, int rows) override;
    void read(QImage &picture, const QSize &shown) override;

private:
    QScopedPointer<CpuFlame> flame;     // made once the view is first shown
    QImage frame;
    QSize frameShownSize;               // the size the frames in it are shown at
    FrameScaler scaler;
};

#endif // PROCESSORFRAMES_H
