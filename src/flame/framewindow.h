#ifndef FRAMEWINDOW_H
#define FRAMEWINDOW_H

#include <QImage>
#include <QWidget>

#include <functional>

// A plain window on the screen that shows frames drawn elsewhere, on black
// until the first comes. Qt paints it with the window system's own requests,
// never with OpenGL: another program may destroy the window at any moment,
// and then a request on it only fails. Inside another window it is a plain
// pane, painted as the rest of that window is.
class FrameWindow : public QWidget
{
public:
    explicit FrameWindow(QWidget *parent = nullptr);
    ~FrameWindow() override;

    // Shows a frame now. The reader writes it into the picture it is given,
    // 32-bit pixels from the top-left corner at the window's device pixel
    // ratio: where it fits, that picture is the window's own pixels, and
    // the frame is read straight into them, with no copy in between.
    void showFrame(const std::function<void(QImage &)> &reader);
    // The size a layout gives the pane, and the least it gives it.
    void setSizeHints(const QSize &preferred, const QSize &least);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The pixels Qt keeps for this window, where they are an image.
    QImage *windowPixels();

    const std::function<void(QImage &)> *pendingReader = nullptr;
    bool frameShown = false;
    // The window's own pixels that hold the last frame, and their size; or
    // none, and the last frame, where it could not go straight into them.
    const uchar *framePixels = nullptr;
    QSize framePixelsSize;
    QImage picture;
    // The size of the window's pixels that a frame last did not fit.
    QSize misfit;
    QSize preferredSize, leastSize;
};

#endif // FRAMEWINDOW_H
