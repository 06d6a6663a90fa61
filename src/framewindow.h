#ifndef FRAMEWINDOW_H
#define FRAMEWINDOW_H

#include <QImage>
#include <QWidget>

// A plain window on the screen that shows frames drawn elsewhere, on black
// until the first comes. Qt paints it with the window system's own requests,
// never with OpenGL: another program may destroy the window at any moment,
// and then a request on it only fails.
class FrameWindow : public QWidget
{
public:
    explicit FrameWindow(QWidget *parent = nullptr);
    ~FrameWindow() override;

    // The frame shown, at its own device pixel ratio, from the top-left
    // corner: the next one is written into it, in place, and then shown
    // with update().
    QImage &frame() { return picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage picture;
};

#endif // FRAMEWINDOW_H
