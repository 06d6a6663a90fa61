#ifndef QTMAIN_H
#define QTMAIN_H

#include "flame/qtflame.h"

#include <memory>

class ScreenPresentation;

// One full-screen saver window. The pointer is hidden over it; a key press, a
// mouse button or the twelfth mouse move in this window hides all of them and
// ends the program.
//
// Its frames reach the screen the way the process's ScreenPresentation
// takes: presented by the driver into this window itself, or read back into
// a plain window of their own, which then shows them and takes the input.
class QtMain : public QtFlame
{
    Q_OBJECT

public:
    explicit QtMain(QWidget *parent = nullptr);
    ~QtMain() override;

    // Hides every saver window and ends the event loop.
    static void endSaver();
    // The screens have changed: the X server may have moved the pointer
    // onto a screen that is left, and windows come, go and move under it.
    // Each window's next move only tells where the pointer is now.
    static void screensChanged();
    // Covers this screen when shown, whichever X screen of the display it
    // belongs to.
    void placeOn(QScreen *screen);
    // The window on the screen that shows this window's frames and takes
    // its input; it follows this window's geometry, state and visibility.
    QWidget *screenWindow() const override;
    // The complete frame, shown on this window and this window on the
    // screen, or read into a picture, for the presentation.
    using QtFlame::presentCompleteFrame;
    using QtFlame::readCompleteFrame;
    using QtFlame::drawFramesOnWidget;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showCompleteFrame() override;

private:
    const std::unique_ptr<ScreenPresentation> presentation;
    qint32 moveCount = 0;
    // Where the pointer was last seen over this window; unknown at first,
    // and after a change of the screens.
    QPoint pointerAt;
    bool pointerKnown = false;
};

#endif // QTMAIN_H
