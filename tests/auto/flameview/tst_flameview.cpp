#include "countingview.h"
#include "flame/qtflame.h"
#include "flame/qvgeometryrectangle.h"
#include "flamepicture.h"
#include "frames/driverframes.h"
#include "fullscreen/qtmain.h"
#include "gluniform.h"
#include "march/flamepass.h"
#include "picturedifference.h"
#include "repaintswithoutflame.h"
#include "timergate.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

constexpr char hintsProbe[] = "TST_FLAMEVIEW_PRINT_SIZE_HINTS";

// A uniform as the view's last frame set it, in the view's current program.
float sent(QtFlame &view, const char *name)
{
    view.makeCurrent();
    QOpenGLFunctions &f = *view.context()->functions();
    GLint program = 0;
    f.glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    const float value = uniformValue(f, GLuint(program), name);
    view.doneCurrent();
    return value;
}

// While the gate holds back a dozen ticks of the view's own timer, no frame
// comes. A repaint asked for before the gate closed may still come first.
bool noFramesWhileHeldBack(TimerGate &gate, const int &frames)
{
    const int start = gate.heldBack;
    if (!QTest::qWaitFor([&] { return gate.heldBack >= start + 2; }, 20000))
        return false;
    const int before = frames;
    const int settled = gate.heldBack;
    return QTest::qWaitFor([&] { return gate.heldBack >= settled + 12; }, 20000) && frames == before;
}

struct CountedView
{
    std::unique_ptr<QtFlame> view;
    const int *frames;
};

CountedView makeView(const QByteArray &className)
{
    if (className == "QtMain") {
        auto view = std::make_unique<CountingView<QtMain>>();
        const int *frames = &view->completed;
        return { std::move(view), frames };
    }
    auto view = std::make_unique<CountingView<QtFlame>>();
    const int *frames = &view->completed;
    return { std::move(view), frames };
}

// A view that keeps each complete frame as the screen gets it, with the time
// the shader drew it at. A frame of a new size starts a new history: the
// view's buffer starts over empty then.
class FrameKeeper : public QtFlame
{
public:
    struct Frame {
        QImage picture;
        float time;
        QSize drawn;
    };
    QVector<Frame> frames;

    using QtFlame::drawFramesOnWidget;

protected:
    void showCompleteFrame() override
    {
        // The frame's program is still the context's current one.
        ::QOpenGLFunctions &f = *context()->functions();
        GLint program = 0;
        f.glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        Frame complete{ QImage(), uniformValue(f, GLuint(program), "iTime"), drawnPixels() };
        readCompleteFrame(complete.picture);
        if (!frames.isEmpty() && frames.constLast().picture.size() != complete.picture.size())
            frames.clear();
        frames.append(complete);
        QtFlame::showCompleteFrame();
    }
};

// Rows of the last frame that a faulty view would draw wrongly.
struct BandFault {
    enum Kind { None, Skipped, Doubled } kind = None;
    int firstRow = 0;   // from the bottom, as the view counts them
    int rows = 0;
};

// The frames the view's bands must make, each drawn whole in one pass over
// the one before, in the view's own context (its blending, sampling and
// smoothing), marching as it marches, and in a buffer of its format, read
// as the view reads its own.
QVector<QImage> drawnWhole(FrameKeeper &view, const QVector<float> &times, const QSize &pixels,
                           BandFault fault = {})
{
    view.makeCurrent();
    QOpenGLFunctions &f = *view.context()->functions();
    QvGeometryRectangle quad;
    FlamePass flame(quad);
    flame.create(FlamePass::shippedFragmentShader(), FlamePass::LookedUpWherePossible, FlamePass::Sparse);
    QOpenGLFramebufferObject frame(pixels, DriverFrames::frameFormat());
    QOpenGLFramebufferObject resolved(pixels);
    frame.bind();
    f.glClearColor(0, 0, 0, 0);
    f.glClear(GL_COLOR_BUFFER_BIT);

    QVector<QImage> pictures;
    for (int i = 0; i < times.size(); ++i) {
        frame.bind();
        const bool last = i == times.size() - 1;
        if (last && fault.kind == BandFault::Skipped) {
            f.glEnable(GL_SCISSOR_TEST);
            f.glScissor(0, 0, pixels.width(), fault.firstRow);
            flame.draw(pixels, times.at(i));
            const int above = fault.firstRow + fault.rows;
            f.glScissor(0, above, pixels.width(), pixels.height() - above);
            flame.draw(pixels, times.at(i));
            f.glDisable(GL_SCISSOR_TEST);
        } else {
            flame.draw(pixels, times.at(i));
        }
        if (last && fault.kind == BandFault::Doubled) {
            f.glEnable(GL_SCISSOR_TEST);
            f.glScissor(0, fault.firstRow, pixels.width(), fault.rows);
            flame.draw(pixels, times.at(i));
            f.glDisable(GL_SCISSOR_TEST);
        }
        QOpenGLFramebufferObject::blitFramebuffer(&resolved, &frame);
        QImage picture(pixels, QImage::Format_RGB32);
        resolved.bind();
        f.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        f.glReadPixels(0, 0, pixels.width(), pixels.height(), GL_BGRA, GL_UNSIGNED_BYTE, picture.bits());
        pictures.append(picture.mirrored());
    }
    flame.destroy();
    f.glBindFramebuffer(GL_FRAMEBUFFER, view.defaultFramebufferObject());
    view.doneCurrent();
    return pictures;
}

// The pixels whose alpha byte, as read, is not 0xff.
int translucentPixels(const QImage &picture)
{
    int translucent = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            translucent += qAlpha(line[x]) != 0xff;
    }
    return translucent;
}

} // namespace

class tst_FlameView : public QObject
{
    Q_OBJECT

private slots:
    void uniformsAndProjection_data();
    void uniformsAndProjection();
    void sizeHints_data();
    void sizeHints();
    void anyTimerEventRepaints_data();
    void anyTimerEventRepaints();
    void missingShadersKeepRepainting();
    void bandsMakeTheWholeFrame_data();
    void bandsMakeTheWholeFrame();
    void scaledFramesShowTheWholeOnes_data();
    void scaledFramesShowTheWholeOnes();
};

void tst_FlameView::uniformsAndProjection_data()
{
    QTest::addColumn<QSize>("first");
    QTest::addColumn<QSize>("resized");

    QTest::addRow("200x100, then 333x77") << QSize(200, 100) << QSize(333, 77);
    QTest::addRow("64x256, then 300x300") << QSize(64, 256) << QSize(300, 300);
}

// After each resize the viewport and the projection cover exactly the view,
// the next frame sends its size, and the time runs at half the seconds
// since the view was made.
void tst_FlameView::uniformsAndProjection()
{
    QFETCH(QSize, first);
    QFETCH(QSize, resized);

    QElapsedTimer sinceBefore;
    sinceBefore.start();
    QtFlame view(nullptr);
    view.resize(first);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    for (const QSize &size : { first, resized }) {
        view.resize(size);
        // A frame begun before the resize still has the old size.
        QTRY_VERIFY_WITH_TIMEOUT(sent(view, "iWidth") == float(size.width()), 20000);

        view.makeCurrent();
        QOpenGLFunctions &f = *view.context()->functions();
        GLint program = 0;
        f.glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        QVERIFY(program != 0);
        GLint linked = 0;
        f.glGetProgramiv(GLuint(program), GL_LINK_STATUS, &linked);
        QCOMPARE(linked, GL_TRUE);

        QCOMPARE(uniformValue(f, GLuint(program), "iWidth"), float(size.width()));
        QCOMPARE(uniformValue(f, GLuint(program), "iHeight"), float(size.height()));
        const float time = uniformValue(f, GLuint(program), "iTime");
        QVERIFY2(time > 0.0f && time <= float(sinceBefore.elapsed()) * 0.0005f,
                 qPrintable(QString::number(double(time))));

        GLint viewport[4] = {};
        f.glGetIntegerv(GL_VIEWPORT, viewport);
        QCOMPARE(QRect(viewport[0], viewport[1], viewport[2], viewport[3]), QRect(QPoint(0, 0), size));

        GLdouble projection[16] = {};
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        const GLdouble ortho[16] = { 2.0 / size.width(), 0, 0, 0, 0, 2.0 / size.height(), 0, 0,
                                     0, 0, -1, 0, -1, -1, 0, 1 };
        for (int i = 0; i < 16; ++i)
            QVERIFY2(qAbs(projection[i] - ortho[i]) < 1e-9, qPrintable(QString::number(i)));
        GLint matrixMode = 0;
        f.glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        QCOMPARE(matrixMode, GL_MODELVIEW);
        view.doneCurrent();
    }

    // The clock keeps running: a frame begun half a second later has a time
    // about a quarter greater.
    const float before = sent(view, "iTime");
    QElapsedTimer halfSecond;
    halfSecond.start();
    QTRY_VERIFY(halfSecond.elapsed() >= 500);
    const float atHalfSecond = sent(view, "iTime");
    QTRY_VERIFY_WITH_TIMEOUT(sent(view, "iTime") != atHalfSecond, 20000);
    const float after = sent(view, "iTime");
    QVERIFY2(after - before >= 0.25f, qPrintable(QStringLiteral("%1 -> %2").arg(double(before)).arg(double(after))));
}

void tst_FlameView::sizeHints_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("preferred");

    QTest::addRow("96 dpi") << 96 << QSize(144, 96) << QSize(288, 192);
    QTest::addRow("120 dpi") << 120 << QSize(180, 120) << QSize(360, 240);
    QTest::addRow("97 dpi: 145.5 truncated") << 97 << QSize(145, 97) << QSize(290, 194);
}

// The logical DPI is fixed per process, so each row asks a fresh copy of
// this program, started with that DPI, for the hints.
void tst_FlameView::sizeHints()
{
    QFETCH(int, dpi);
    QFETCH(QSize, minimum);
    QFETCH(QSize, preferred);

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(hintsProbe), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_FONT_DPI"), QString::number(dpi));
    probe.setProcessEnvironment(environment);
    probe.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);

    const QString expected = QStringLiteral("%1 %2 %3 %4 %5")
                                 .arg(dpi).arg(minimum.width()).arg(minimum.height())
                                 .arg(preferred.width()).arg(preferred.height());
    QCOMPARE(QString::fromLatin1(probe.readAllStandardOutput()).trimmed(), expected);
}

void tst_FlameView::anyTimerEventRepaints_data()
{
    QTest::addColumn<QByteArray>("className");
    QTest::addRow("flame view") << QByteArray("QtFlame");
    QTest::addRow("full-screen window") << QByteArray("QtMain");
}

// With the view's own repaint timer held back, a timer of any other origin
// still brings frames; once it stops, no more frames come.
void tst_FlameView::anyTimerEventRepaints()
{
    QFETCH(QByteArray, className);

    const CountedView counted = makeView(className);
    QtFlame *const view = counted.view.get();
    const int &frames = *counted.frames;
    TimerGate gate;
    view->installEventFilter(&gate);
    view->resize(120, 80);
    view->show();
    QTRY_VERIFY_WITH_TIMEOUT(frames >= 1, 20000);

    QVERIFY2(noFramesWhileHeldBack(gate, frames), "frames without a timer");

    const int before = frames;
    gate.allowedTimer = view->startTimer(50);
    QTRY_VERIFY_WITH_TIMEOUT(frames >= before + 3, 20000);

    view->killTimer(gate.allowedTimer);
    QVERIFY2(noFramesWhileHeldBack(gate, frames), "frames after the timer stopped");
}

// Without the shader sources the quad is drawn without the flame, and the
// view goes on repainting as before.
void tst_FlameView::missingShadersKeepRepainting()
{
    Q_CLEANUP_RESOURCE(shaders);
    QVERIFY(!QFile::exists(QStringLiteral(":/fragment.glsl")));

    const QString fault = repaintsWithoutFlame();
    Q_INIT_RESOURCE(shaders);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(QFile::exists(QStringLiteral(":/fragment.glsl")));
}

void tst_FlameView::bandsMakeTheWholeFrame_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qint64>("clockAt");
    QTest::addColumn<bool>("onWidget");

    // A first band holds at most 32768 pixels and each band at most twice the
    // one before, so every first frame here takes several bands, the last of
    // them a part of a band: 102 + 102 + 37 rows of 320 at the most, 337 + 664
    // of 97, and 51 + 102 + 204 + 3 of 640.
    constexpr qint64 hour = 3600000;
    QTest::addRow("320x241 at the start") << QSize(320, 241) << qint64(0) << false;
    QTest::addRow("97x1001 after a minute") << QSize(97, 1001) << qint64(60000) << false;
    QTest::addRow("640x360 after 100 hours") << QSize(640, 360) << 100 * hour << false;
    // Drawn on the widget's own framebuffer, as the full-screen view draws.
    QTest::addRow("on the widget, 320x241 at the start") << QSize(320, 241) << qint64(0) << true;
    QTest::addRow("on the widget, 640x360 after 100 hours") << QSize(640, 360) << 100 * hour << true;
}

// Frames drawn in bands, each over the frame before and never cleared, are
// the frames drawn whole at the same times: no band is skipped, drawn twice
// or drawn at another time, whatever the size and the time.
void tst_FlameView::bandsMakeTheWholeFrame()
{
    QFETCH(QSize, size);
    QFETCH(qint64, clockAt);
    QFETCH(bool, onWidget);

    FrameKeeper view;
    view.setFixedSize(size);
    view.startClockAt(clockAt);
    if (onWidget)
        view.drawFramesOnWidget();
    view.show();
    // The first frame over an empty buffer, then two over the frames before.
    QTRY_VERIFY_WITH_TIMEOUT(view.frames.size() >= 3 && view.frames.constFirst().picture.size() == size, 60000);
    const QVector<FrameKeeper::Frame> frames = view.frames.mid(0, 3);
    QVector<float> times;
    for (const FrameKeeper::Frame &frame : frames)
        times.append(frame.time);
    const float expectedStart = QtFlame::animationTime(clockAt);
    QVERIFY2(times.constFirst() >= expectedStart && times.constFirst() < expectedStart + 30.0f,
             qPrintable(QString::number(double(times.constFirst()))));
    QVERIFY(times.at(0) < times.at(1) && times.at(1) < times.at(2));

    const QVector<QImage> whole = drawnWhole(view, times, size);
    for (int i = 0; i < frames.size(); ++i) {
        QCOMPARE(frames.at(i).picture.size(), size);
        QCOMPARE(frames.at(i).drawn, size);
        // Read as the view promises: 0xffRRGGBB.
        QCOMPARE(translucentPixels(frames.at(i).picture), 0);
        const PictureDifference difference(frames.at(i).picture, whole.at(i), PictureDifference::Colours);
        const qint64 differing = difference.offBy(0);
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("frame %1 at time %2: %3 pixels differ")
                                                .arg(i + 1).arg(double(times.at(i))).arg(differing)));
    }

    // The comparison sees a band of the last frame skipped, which leaves the
    // frame before there, and a band drawn twice.
    const BandFault band{ BandFault::None, size.height() / 3, size.height() / 4 };
    for (const BandFault::Kind kind : { BandFault::Skipped, BandFault::Doubled }) {
        BandFault fault = band;
        fault.kind = kind;
        const QImage faulty = drawnWhole(view, times, size, fault).constLast();
        QVERIFY2(PictureDifference(frames.constLast().picture, faulty, PictureDifference::Colours).offBy(0) > 0,
                 kind == BandFault::Skipped ? "skipped" : "doubled");
    }
}

void tst_FlameView::scaledFramesShowTheWholeOnes_data()
{
    QTest::addColumn<bool>("onWidget");
    QTest::addRow("in a buffer of its own") << false;
    QTest::addRow("on the widget") << true;
}

// Where the driver cannot draw a large view's frames whole in time, its
// frames are drawn smaller and scaled up: they show what the whole frames
// of the same times show, over the same frames before, but for the detail
// a lower resolution loses: drawn at a quarter of the width and height, off
// by more than 8 levels on 4 pixels in 100 and by more than 32 on 1 in 100
// here. A frame upside down is off on far more, and so is one drawn without
// the frames before (8 and 4 in 100).
void tst_FlameView::scaledFramesShowTheWholeOnes()
{
    QFETCH(bool, onWidget);
    const QSize size(1600, 900);

    FrameKeeper view;
    view.setFixedSize(size);
    view.startClockAt(60000);
    if (onWidget)
        view.drawFramesOnWidget();
    view.show();
    const auto scaled = [&view, &size] {
        for (int i = 0; i < view.frames.size(); ++i) {
            if (view.frames.at(i).drawn != size)
                return i;
        }
        return -1;
    };
    if (!QTest::qWaitFor([&] { return scaled() >= 0; }, 120000))
        QSKIP("the driver draws 1600x900 whole within the interval: nothing is scaled");
    const int first = scaled();
    const QVector<FrameKeeper::Frame> frames = view.frames.mid(0, first + 1);
    QVector<float> times;
    for (const FrameKeeper::Frame &frame : frames)
        times.append(frame.time);
    const QImage whole = drawnWhole(view, times, size).constLast();
    const QImage shown = frames.constLast().picture;

    const PictureDifference difference(whole, shown, PictureDifference::Colours);
    const QString figures = QStringLiteral("frame %1 drawn at %2x%3: %4% off by more than 8 levels, %5% by more than 32")
                                .arg(first + 1)
                                .arg(frames.constLast().drawn.width())
                                .arg(frames.constLast().drawn.height())
                                .arg(100 * difference.shareOffBy(8), 0, 'f', 2)
                                .arg(100 * difference.shareOffBy(32), 0, 'f', 2);
    const auto close = [](const PictureDifference &off) {
        return off.shareOffBy(8) < 0.06 && off.shareOffBy(32) < 0.015;
    };
    QVERIFY2(close(difference), qPrintable(figures));
    // The check sees a frame turned upside down.
    QVERIFY(!close(PictureDifference(whole, shown.mirrored(), PictureDifference::Colours)));
}

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (qEnvironmentVariableIsSet(hintsProbe)) {
        const QtFlame view(nullptr);
        const QSize minimum = view.minimumSizeHint();
        const QSize preferred = view.sizeHint();
        std::printf("%d %d %d %d %d\n", view.logicalDpiX(), minimum.width(), minimum.height(),
                    preferred.width(), preferred.height());
        return 0;
    }
    tst_FlameView test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_flameview.moc"
