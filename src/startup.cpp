#include "startup.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char usage[] =
    "Usage: " TARNWICK_COMMAND " [/s | /p <window> | /c]\n"
    "Shows an animated flame, ray-marched with OpenGL.\n"
    "\n"
    "  /s            full screen on every monitor, until a key, a mouse button or\n"
    "                sustained mouse movement\n"
    "  /p <window>   inside the window <window> (a decimal X window id), until\n"
    "                that window is destroyed\n"
    "  /c            the settings dialog, as for any other or no argument\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "The mode is the second character of the first argument, so /S, -s and\n"
    "/saver start the saver as well.\n"
    "\n"
    "Exit status: 0 on a normal end; 1 when no display can be opened or the\n"
    "preview's window never appears; 2 when /p has no usable window id.\n";

QtMessageHandler qtHandler = nullptr;
// What Qt's platform plug-ins could not reach, in the order they were tried.
bool displayMissing = false;
bool compositorMissing = false;

// The one line for a window system that could not be reached: what it is,
// and the variable that names it.
[[noreturn]] void cannotReach(const char *what, const char *variable)
{
    const QByteArray named = qgetenv(variable);
    if (named.isEmpty())
        std::fprintf(stderr, "%s: %s (%s is not set)\n", TARNWICK_COMMAND, what, variable);
    else
        std::fprintf(stderr, "%s: %s (%s=%s)\n", TARNWICK_COMMAND, what, variable, named.constData());
    std::exit(1);
}

void watchStartUp(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("could not connect to display"))) {
        displayMissing = true;
        return;
    }
    // Qt's Wayland plug-in, with no compositor at the socket it was given.
    if (message.startsWith(QLatin1String("Failed to create wl_display"))) {
        compositorMissing = true;
        return;
    }
    if (type == QtFatalMsg) {
        if (displayMissing)
            cannotReach("no display could be opened", "DISPLAY");
        if (compositorMissing)
            cannotReach("no Wayland compositor could be reached", "WAYLAND_DISPLAY");
    }
    // What Qt adds to the failure: that the platform plug-in would not load.
    if ((displayMissing || compositorMissing) && qstrcmp(context.category, "qt.qpa.plugin") == 0)
        return;
    qtHandler(type, context, message);
}

} // namespace

int answerInformationRequest(int argc, char *argv[])
{
    // With argc 1, argv[1] is the null pointer that ends the array, which strcmp() must not get.
    if (argc < 2)
        return -1;
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        // Output may be buffered, so a full disk can show only at the flush; the exit code is then
        // 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", TARNWICK_COMMAND, TARNWICK_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return -1;
}

void setApplicationAttributes()
{
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    // Without it an icon asked for at 16 pixels is its 16-pixel image,
    // enlarged: blurred at a scale of 2.
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
}

void reportMissingDisplay()
{
    // Call once: a second call would store watchStartUp() as its own successor, and forwarding
    // would never end.
    qtHandler = qInstallMessageHandler(watchStartUp);
}
