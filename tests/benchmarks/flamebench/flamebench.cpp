// Renders the flame offscreen, as the view draws it, for a number of frames
// at a few sizes and prints the median milliseconds per frame, and how many
// times cheaper than the full march each is:
//
//   full       the full 64-step march every pixel once took, with the
//              noise computed at every step;
//   shipped    the shipped shader, the noise looked up in its table;
//   banded     the shipped shader in bands of about 8 ms each, each
//              finished before the next, as the view draws a frame;
//   computed   the same, the noise computed, as on a driver without
//              floating-point render targets;
//   unfetched  the same, with lattice values that cost a multiply and a
//              fract: noise of the same kind, so the march takes much the
//              same steps, without the table's fetches;
//   floor      the same, with a noise of one sine: the march itself,
//              without the noise's fetches, easing and blends;
//
// and then how the rays divide: those that take all 64 steps through the
// flame against those that leave it early, and the steps that settle the
// rays onto the bounding sphere.
//
// Needs an X display with OpenGL (run it under Xvfb like the tests).
//
//   flamebench [frames]

#include "countingsteps.h"
#include "flamerenderer.h"

#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The shader with the pattern's matches replaced. A shader that no
// longer has it ends the benchmark: timed or counted unchanged, it would
// pass for the rewritten one.
QString replaced(const QString &shader, const QString &pattern, const QString &replacement)
{
    const QRegularExpression expression(pattern, QRegularExpression::DotMatchesEverythingOption);
    if (!expression.match(shader).hasMatch()) {
        std::fprintf(stderr, "flamebench: the shipped shader no longer has %s: the benchmark's rewrite of it needs updating\n",
                     qPrintable(pattern));
        std::exit(1);
    }
    QString result = shader;
    return result.replace(expression, replacement);
}

QString unfetched(const QString &shader)
{
    return replaced(shader, QStringLiteral(R"(#ifdef NOISE_TABLE\n.*?#endif\n)"),
                    QStringLiteral("vec4 lattice(float k)\n{\n"
                                   "    return 2.0 * fract(0.618034 * (k + vec4(0.0, 1.0, 21.0, 22.0))) - 1.0;\n"
                                   "}\n"));
}

QString withFreeNoise(const QString &shader)
{
    return replaced(shader, QStringLiteral(R"(float noise\(vec3 p\)\n\{\n.*?\n\}\n)"),
                    QStringLiteral("float noise(vec3 p)\n{\n    return 0.5 * sin(p.x + p.y + p.z);\n}\n"));
}

// How the rays divide: those that take all 64 steps through the flame, and
// the others, by share of the pixels and of the steps through the flame
// (where the noise is), and the settling steps.
void printSteps(const QString &shipped, const QSize &size)
{
    const QString counting = countingSteps(shipped);
    if (counting.isEmpty()) {
        std::fprintf(stderr, "flamebench: the shipped shader no longer has what countingSteps() rewrites\n");
        std::exit(1);
    }
    FlameRenderer counter(counting);
    if (!counter.isValid()) {
        std::printf("steps: cannot count them: %s\n", qPrintable(counter.log()));
        return;
    }
    counter.render(size, 1.0f, FlameRenderer::Raw);
    const QVector<QVector4D> steps = counter.readRaw();
    double all = 0, fullRays = 0, fullSteps = 0, settling = 0, most = 0;
    for (const QVector4D &pixel : steps) {
        all += double(pixel.x());
        most = std::max(most, double(pixel.x()));
        settling += double(pixel.z());
        if (pixel.x() >= 64.0f) {
            ++fullRays;
            fullSteps += double(pixel.x());
        }
    }
    const double pixels = steps.size();
    std::printf("%4dx%-5d rays that take all 64 steps through the flame: %.0f (%.3f%% of the pixels, %.3f%% of "
                "those steps); a ray takes %.1f steps through the flame (at most %.0f) and %.1f settling, on "
                "average\n",
                size.width(), size.height(), fullRays, 100 * fullRays / pixels, 100 * fullSteps / all, all / pixels,
                most, settling / pixels);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const int frames = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;

    const QString shipped = FlameRenderer::shippedFragmentShader();
    const struct {
        const char *name;
        QString shader;
        FlameRenderer::Noise noise;
        bool banded;
    } routes[] = {
        { "full", FlameRenderer::referenceFragmentShader(), FlameRenderer::Computed, false },
        { "shipped", shipped, FlameRenderer::LookedUp, false },
        { "banded", shipped, FlameRenderer::LookedUp, true },
        { "computed", shipped, FlameRenderer::Computed, false },
        { "unfetched", unfetched(shipped), FlameRenderer::Computed, false },
        { "floor", withFreeNoise(shipped), FlameRenderer::Computed, false },
    };
    constexpr double bandMs = 8;
    std::vector<std::unique_ptr<FlameRenderer>> renderers;
    std::printf("%-10s %6s", "size", "frames");
    for (const auto &route : routes) {
        renderers.emplace_back(new FlameRenderer(route.shader, route.noise));
        if (!renderers.back()->isValid()) {
            std::fprintf(stderr, "flamebench: cannot render the flame (%s): %s\n", route.name,
                         qPrintable(renderers.back()->log()));
            return 1;
        }
        std::printf(" %10s ms %6s", route.name, "ratio");
    }
    std::printf("\n");
    for (const QSize &size : { QSize(1280, 720), QSize(1920, 1080), QSize(3840, 2160), QSize(288, 192) }) {
        std::printf("%4dx%-5d %6d", size.width(), size.height(), frames);
        double fullMs = 0;
        double shippedMs = 0;
        for (size_t i = 0; i < renderers.size(); ++i) {
            // Bands as many rows as the shipped shader draws whole in about
            // 8 ms: it is timed first.
            if (routes[i].banded && shippedMs == 0) {
                std::fprintf(stderr, "flamebench: the banded route is timed before the shipped one\n");
                return 1;
            }
            const int bandRows = routes[i].banded ? std::max(1, int(size.height() * bandMs / shippedMs)) : 0;
            const double ms = renderers[i]->medianFrameMs(size, frames, bandRows);
            if (i == 0)
                fullMs = ms;
            if (std::strcmp(routes[i].name, "shipped") == 0)
                shippedMs = ms;
            std::printf(" %13.1f %5.1fx", ms, fullMs / ms);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    for (const QSize &size : { QSize(1280, 720), QSize(1920, 1080) })
        printSteps(shipped, size);
    return 0;
}
