#ifndef QTMAIN_H
#define QTMAIN_H

#include "flame/qtflame.h"

// One full-screen saver window. The pointer is hidden over it; a key press, a
// mouse button or the twelfth mouse move in this window hides all of them and
// ends the program.
class QtMain : public QtFlame
{
    Q_OBJECT

public:
    explicit QtMain(QWidget *parent = nullptr);
    ~QtMain() override;

    // Hides every saver window and ends the event loop.
    static void endSaver();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    qint32 moveCount = 0;
};

#endif // QTMAIN_H
