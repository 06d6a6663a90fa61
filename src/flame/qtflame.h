#ifndef QTFLAME_H
#define QTFLAME_H

#include "frames/frameschedule.h"
#include "sight/windowsight.h"

#include <QElapsedTimer>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPointer>
#include <QScopedPointer>

#include <memory>

class FrameSource;
class QvGeometryRectangle;

// The OpenGL widget that shows the animated flame. Once shown it sets up its
// context, then draws a new frame every 25 ms; every timer event that reaches
// it, whichever timer sent it, asks for one, and the frame is shown once it
// is complete.
//
// A frame can take far longer than 25 ms on a software renderer or a weak
// GPU with a large screen. So it is drawn offscreen in bands of a few
// milliseconds each, one band per turn of the event loop (FrameSchedule):
// input, other windows and dialogs never wait for more than one band. The
// view holds the clock, the schedule and the sight; its frame source draws
// the bands and keeps the frames. The driver's frames (DriverFrames) are
// copied onto the widget once complete; or, for a view whose widget is
// never shown (drawFramesOnWidget()), drawn on the widget's own framebuffer
// and read from there.
//
// Where the driver cannot draw a frame at full resolution within those
// 25 ms, the frames are drawn at a lower resolution, chosen from the times
// the view's own frames took (FrameBudget), and scaled up as they are shown
// (FrameScaler, or the driver).
//
// Where the driver cannot draw the flame at all (DrawingPath), the same
// frames, bands and budget are drawn on the processor (ProcessorFrames), and
// the OpenGL widget is never set up: such a view needs no context, and shows
// its frames only through readCompleteFrame().
//
// No frame is drawn that no one can see: while the window that shows the
// frames is hidden, minimised, unmapped or wholly covered, or the displays
// are dark, the view starts no frame and no band, and its tick rests. Seen
// again, it starts its next frame at once, at the time its clock says.
class QtFlame : public QOpenGLWidget, private QOpenGLFunctions
{
    Q_OBJECT

public:
    explicit QtFlame(QWidget *parent = nullptr);
    ~QtFlame() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The shaders' time for a view that has run elapsedMs milliseconds:
    // half the elapsed seconds, in single precision. The flame repeats
    // itself every 4,096,000 ms (68 min 16 s), so the time starts over
    // then, after the first hour, and stays as fine as in the first hour
    // however long the view runs.
    static float animationTime(qint64 elapsedMs);
    // Sets the clock as if the view had been running for elapsedMs.
    void startClockAt(qint64 elapsedMs);
    // The window on the screen that shows this view's frames: the view's
    // own window, unless its frames reach the screen another way; none
    // where that is not a window of Qt's.
    virtual QWidget *screenWindow() const;
    // The size the frame under way, or else the last one, is drawn at: the
    // device pixels it is shown at, or fewer where the driver cannot draw
    // those at the view's frame rate (the frame is then scaled up).
    QSize drawnPixels() const { return schedule.drawnSize(); }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    // A frame is complete: shows it. The view copies it onto the widget's
    // own framebuffer and repaints itself with it; a view whose frames reach
    // the screen another way reads it instead, and leaves the widget's
    // framebuffer untouched.
    virtual void showCompleteFrame();
    // Shows the complete frame on the widget, and the widget on the screen,
    // before it returns: for a view whose own window is on the screen, so
    // that the frame budget counts what showing a frame costs (Qt's
    // composition and the swap) as its own.
    void presentCompleteFrame();
    // Reads the complete frame, in showCompleteFrame(), into the picture,
    // opaque, top row first, at the view's device pixel ratio. A picture of
    // the frame's size in a format that a screen takes (RGB32, ARGB32
    // premultiplied or not, RGBX8888, RGB30, BGR30, RGB16, RGB555, RGB888,
    // BGR888) keeps its memory and its format, rows as long as it has them:
    // the driver writes those bits itself. Any other becomes a new RGB32
    // one, or a null one, unread, where memory for it cannot be had. A saver
    // that runs for weeks reads every frame into the same place.
    void readCompleteFrame(QImage &picture);
    // Frames are drawn straight into the widget's own framebuffer, and
    // need no buffer of their own: for a view whose widget is never shown,
    // whose frames reach the screen through readCompleteFrame(). Called
    // before the view is first shown.
    void drawFramesOnWidget();
    // Frames are drawn for exactly these device pixels, whatever the
    // widget's size and device pixel ratio: for a view whose frames fill a
    // window that is not Qt's.
    void setFramePixels(const QSize &pixels);

    // Whether any pixel of the view's frames can be seen now: the screen
    // window is exposed (shown, not minimised, mapped) and, as the window
    // system tells, not wholly covered, with the displays lit.
    virtual bool canBeSeen() const;
    // What canBeSeen() answers may have changed: a frame starts at once if
    // the view can be seen now. A view whose canBeSeen() asks more than the
    // base class does calls it whenever that changes.
    void sightChanged();
    const WindowSight &sight() const { return windowSight; }
    WindowSight &sight() { return windowSight; }

private:
    void setupProjection();
    void startFrame();
    void beginFrame(const QSize &pixels);
    void drawBand();
    // The frame is drawn: scaled up where it was drawn smaller, and shown.
    void finishFrame();
    void releaseFrames();
    // The device pixels the frames are shown at.
    QSize pixelSize() const;

    WindowSight windowSight;
    QPointer<QWindow> watchedWindow;    // the screen window's, told to us as it is exposed
    QSize framePixels;                  // fixed by setFramePixels(); empty: the widget's own

    QElapsedTimer clock;
    qint64 clockStart = 0;      // milliseconds on the clock before it started

    // Where the driver cannot draw the flame, the frames are drawn on the
    // processor; no OpenGL call is made then beyond what the widget makes
    // itself. Set before the view's first child comes: event() reads it.
    const bool onProcessor;
    // The quad the driver draws the flame on.
    const QScopedPointer<QvGeometryRectangle> quad;
    const std::unique_ptr<FrameSource> frames;
    bool driverTooSmall = false;    // it lacks what the flame needs: nothing is drawn
    // The ticks, the bands and the size frames are drawn at, so that they
    // keep to the frame rate; where it is smaller than the size they are
    // shown at, they are scaled up as they are shown.
    FrameSchedule schedule;
    float frameTime = 0;        // the shaders' time for the frame being drawn
};

#endif // QTFLAME_H
