/*
 * Draws the flame in a window that never reaches the screen and shows its frames in a pane of the
 * dialog. Show, hide and resize events travel from the pane to this view through the event filter;
 * finished pictures travel back through showCompleteFrame.
 */
#include "qtpaneflame.h"

#include <QEvent>

QtPaneFlame::QtPaneFlame(QWidget *dialog)
    : QtFlame(nullptr)
    , framePane(new FrameWindow(dialog))
{
    setAttribute(Qt::WA_DontShowOnScreen);
    setUpdatesEnabled(false);
    drawFramesOnWidget();
    framePane->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    framePane->setSizeHints(sizeHint(), minimumSizeHint());
    framePane->installEventFilter(this);
}

QtPaneFlame::~QtPaneFlame() = default;

QWidget *QtPaneFlame::screenWindow() const
{
    // The dialog may delete the pane first; the QPointer is then null.
    return framePane ? framePane->window() : nullptr;
}

bool QtPaneFlame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != framePane)
        return QtFlame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
        show();
        break;
    case QEvent::Hide:
        hide();
        break;
    case QEvent::Resize:
        resize(framePane->size());
        // The frame is counted in device pixels: a pane of 300 x 200 at a ratio of 1.5 gets 450 x
        // 300.
        setFramePixels(framePane->size() * framePane->devicePixelRatioF());
        break;
    default:
        break;
    }
    return false;
}

void QtPaneFlame::showCompleteFrame()
{
    if (framePane)
        framePane->showFrame([this](QImage &picture) { readCompleteFrame(picture); });
}
