// Renders the flame offscreen, as the view draws it, for a number of frames
// at a few sizes and prints the median milliseconds per frame: the full
// 64-step march every pixel once took, with the noise computed at every
// step, and the shipped shader, side by side; the shipped shader both with
// the noise looked up in its table and computed, as on a driver without
// floating-point render targets. Needs an X display with OpenGL
// (run it under Xvfb like the tests).
//
//   flamebench [frames]

#include "flamerenderer.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const int frames = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;

    FlameRenderer full(FlameRenderer::referenceFragmentShader());
    FlameRenderer shipped;
    FlameRenderer computing(FlameRenderer::shippedFragmentShader(), FlameRenderer::Computed);
    for (const FlameRenderer *renderer : { &full, &shipped, &computing }) {
        if (!renderer->isValid()) {
            std::fprintf(stderr, "flamebench: cannot render the flame: %s\n", qPrintable(renderer->log()));
            return 1;
        }
    }
    std::printf("%-10s %8s %14s %14s %8s %14s %8s\n", "size", "frames", "full ms", "shipped ms", "ratio",
                "computed ms", "ratio");
    for (const QSize &size : { QSize(1280, 720), QSize(1920, 1080), QSize(3840, 2160), QSize(288, 192) }) {
        const double fullMs = full.medianFrameMs(size, frames);
        const double shippedMs = shipped.medianFrameMs(size, frames);
        const double computedMs = computing.medianFrameMs(size, frames);
        std::printf("%4dx%-5d %8d %14.1f %14.1f %7.1fx %14.1f %7.1fx\n", size.width(), size.height(), frames,
                    fullMs, shippedMs, fullMs / shippedMs, computedMs, fullMs / computedMs);
        std::fflush(stdout);
    }
    return 0;
}
