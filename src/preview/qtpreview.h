#ifndef QTPREVIEW_H
#define QTPREVIEW_H

#include "flame/qtflame.h"
#include "hostwindow.h"

// The flame inside the host's preview window: a frameless child of that
// window, filling its client area as it was at the start, ending the program
// once the host window is gone. It takes no input.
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

protected:
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Makes the preview a child of the host window, filling its client area.
    void moveIntoHost();

    HostWindow hostWindow;
    bool hostFound = true;
};

#endif // QTPREVIEW_H
