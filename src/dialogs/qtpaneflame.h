#ifndef QTPANEFLAME_H
#define QTPANEFLAME_H

#include "flame/framewindow.h"
#include "flame/qtflame.h"

#include <QPointer>

// The settings dialog's flame where the dialog cannot take an OpenGL widget:
// where the flame is drawn on the processor, and on a screen below 24 bits,
// where Qt's OpenGL composition of the dialog leaves the flame black. The
// view is then a window of its own that is never shown, as the full-screen
// saver's and the preview's are, and its frames are shown in a plain pane
// of the dialog, whose size, visibility and sight it follows.
class QtPaneFlame : public QtFlame
{
    Q_OBJECT

public:
    // The pane is made in the dialog, which owns it.
    explicit QtPaneFlame(QWidget *dialog);
    ~QtPaneFlame() override;

    // What goes in the dialog's layout.
    QWidget *pane() const { return framePane; }
    QWidget *screenWindow() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showCompleteFrame() override;

private:
    QPointer<FrameWindow> framePane;
};

#endif // QTPANEFLAME_H
