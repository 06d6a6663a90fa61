// Where the flames are drawn, and how the full-screen frames reach the
// screen, from the window system and the driver's own report: the driver presents them where it draws on a GPU
// (and on Windows, where no other program can take our windows away); a
// software driver's, and the processor's, are read back into plain windows
// on X11 and Wayland. llvmpipe under Xvfb is asked for real; GPUs, and the
// software drivers this machine lacks, are told by their reports.

#include "fullscreen/screenpresentation.h"
#include "glcontext.h"
#include "march/drawingpath.h"
#include "platform/rendererreport.h"

#include <QtTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(WindowSystem::Kind)
Q_DECLARE_METATYPE(ScreenPresentation::Way)

class tst_Presentation : public QObject
{
    Q_OBJECT

private slots:
    void softwareByReport_data();
    void softwareByReport();
    void pathByDriver_data();
    void pathByDriver();
    void wayByWindowSystemAndDriver_data();
    void wayByWindowSystemAndDriver();
    void llvmpipeReportsItselfUnaccelerated();
};

void tst_Presentation::softwareByReport_data()
{
    QTest::addColumn<std::optional<bool>>("accelerated");
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<bool>("software");

    const std::optional<bool> noFlag;
    // The flag, where the driver offers it, is its word.
    QTest::addRow("flag: accelerated") << std::optional<bool>(true) << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)") << false;
    QTest::addRow("flag: software") << std::optional<bool>(false) << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::addRow("flag over a name") << std::optional<bool>(false) << QByteArray("virgl (Intel)") << true;
    // Without it, the renderer's name.
    QTest::addRow("llvmpipe") << noFlag << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::addRow("softpipe") << noFlag << QByteArray("softpipe") << true;
    QTest::addRow("swrast") << noFlag << QByteArray("swrast") << true;
    QTest::addRow("classic software rasterizer") << noFlag << QByteArray("Software Rasterizer") << true;
    QTest::addRow("Windows' own OpenGL 1.1") << noFlag << QByteArray("GDI Generic") << true;
    QTest::addRow("zink on lavapipe") << noFlag << QByteArray("zink (llvmpipe (LLVM 15.0.6, 256 bits))") << true;
    QTest::addRow("no name") << noFlag << QByteArray() << true;
    QTest::addRow("AMD on LLVM") << noFlag << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)") << false;
    QTest::addRow("Intel") << noFlag << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    QTest::addRow("NVIDIA") << noFlag << QByteArray("NVIDIA GeForce RTX 3060/PCIe/SSE2") << false;
    QTest::addRow("virtual machine's GPU") << noFlag << QByteArray("virgl (AMD Radeon RX 6600)") << false;
}

void tst_Presentation::softwareByReport()
{
    QFETCH(std::optional<bool>, accelerated);
    QFETCH(QByteArray, renderer);
    QFETCH(bool, software);

    QCOMPARE(DrawingPath::isSoftware(accelerated, renderer), software);
}

void tst_Presentation::pathByDriver_data()
{
    QTest::addColumn<bool>("driverCanDraw");
    QTest::addColumn<bool>("softwareDriver");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("onProcessor");

    QTest::addRow("GPU") << true << false << QString() << false;
    QTest::addRow("software driver") << true << true << QString() << true;
    QTest::addRow("too small a driver") << false << false << QString() << true;
    QTest::addRow("software driver, the driver asked for") << true << true << QStringLiteral("driver") << false;
    QTest::addRow("GPU, the processor asked for") << true << false << QStringLiteral("processor") << true;
    QTest::addRow("too small a driver, the driver asked for") << false << false << QStringLiteral("driver") << true;
    QTest::addRow("software driver, something else asked for") << true << true << QStringLiteral("gpu") << true;
}

// Where the flames are drawn: on the driver where it draws on a GPU, on the
// processor where it is software or cannot draw them at all.
void tst_Presentation::pathByDriver()
{
    QFETCH(bool, driverCanDraw);
    QFETCH(bool, softwareDriver);
    QFETCH(QString, asked);
    QFETCH(bool, onProcessor);

    QCOMPARE(DrawingPath::choose(driverCanDraw, softwareDriver, asked), onProcessor);
}

void tst_Presentation::wayByWindowSystemAndDriver_data()
{
    QTest::addColumn<WindowSystem::Kind>("windowSystem");
    QTest::addColumn<bool>("onProcessor");
    QTest::addColumn<bool>("softwareDriver");
    QTest::addColumn<ScreenPresentation::Way>("way");

    const auto presented = ScreenPresentation::Presented;
    const auto readBack = ScreenPresentation::ReadBack;
    QTest::addRow("X11, GPU") << WindowSystem::X11 << false << false << presented;
    QTest::addRow("X11, software driver") << WindowSystem::X11 << false << true << readBack;
    QTest::addRow("X11, processor") << WindowSystem::X11 << true << true << readBack;
    QTest::addRow("Wayland, GPU") << WindowSystem::Wayland << false << false << presented;
    QTest::addRow("Wayland, software driver") << WindowSystem::Wayland << false << true << readBack;
    QTest::addRow("Wayland, processor") << WindowSystem::Wayland << true << true << readBack;
    QTest::addRow("Windows, GPU") << WindowSystem::Windows << false << false << presented;
    QTest::addRow("Windows, software driver") << WindowSystem::Windows << false << true << presented;
    QTest::addRow("Windows, processor") << WindowSystem::Windows << true << true << readBack;
    QTest::addRow("offscreen, GPU") << WindowSystem::Other << false << false << readBack;
}

void tst_Presentation::wayByWindowSystemAndDriver()
{
    QFETCH(WindowSystem::Kind, windowSystem);
    QFETCH(bool, onProcessor);
    QFETCH(bool, softwareDriver);
    QFETCH(ScreenPresentation::Way, way);

    QCOMPARE(ScreenPresentation::choose(windowSystem, onProcessor, softwareDriver), way);
}

// Mesa's GLX offers GLX_MESA_query_renderer, and llvmpipe says there that
// it draws on the processor; with no context current, nothing is said.
void tst_Presentation::llvmpipeReportsItselfUnaccelerated()
{
    QVERIFY(!RendererReport::accelerated().has_value());
    GLContext context;
    QVERIFY(context.isValid());
    const QByteArray renderer(reinterpret_cast<const char *>(context.functions().glGetString(GL_RENDERER)));
    QVERIFY2(renderer.contains("llvmpipe"), renderer.constData());
    QCOMPARE(RendererReport::accelerated(), std::optional<bool>(false));
    QVERIFY(DrawingPath::softwareDriver());
    QCOMPARE(DrawingPath::onProcessor(), qEnvironmentVariable("TARNWICK_DRAWING") != QLatin1String("driver"));
}

QTEST_MAIN(tst_Presentation)
#include "tst_presentation.moc"
