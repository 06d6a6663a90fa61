#ifndef QTPREVIEW_H
#define QTPREVIEW_H

#include "flame/qtflame.h"
#include "hostwindow.h"

// The flame inside the host's preview window: shown in a plain child window
// of the host, filling its client area as it was at the start, ending the
// program as soon as the host window or that child is gone. It takes no
// input. Its frames are drawn for exactly the host's pixels, at any display
// scale, and only while some of them can be seen.
//
// The flame itself is drawn offscreen: the host may destroy its window at
// any moment, also in the middle of a frame, and OpenGL never draws into a
// window that another program can take away.
class QtPreview : public QtFlame
{
    Q_OBJECT

public:
    explicit QtPreview(const QString &handleText, QWidget *parent = nullptr);
    ~QtPreview() override;

    // The handle in a host's text: a whole decimal number other than 0.
    // Returns 0 for anything else.
    static qint64 handleFromText(const QString &handleText);

    // False once the wait for the host window has given up.
    bool hasHost() const { return hostFound; }
    // Why the preview cannot be shown in its host, or empty.
    QString problem() const { return hostWindow.problem(); }
    // The frames go to the host through a window that is not Qt's.
    QWidget *screenWindow() const override { return nullptr; }

protected:
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void showCompleteFrame() override;
    bool canBeSeen() const override;

private:
    // Makes the preview's window in the host, filling its client area.
    bool moveIntoHost();

    HostWindow hostWindow;
    bool hostFound = true;
};

#endif // QTPREVIEW_H
