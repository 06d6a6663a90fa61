/*
 * Runs a headless sway in a scratch folder and drives it with command-line tools. The constructor
 * works in a fixed order: folders and config, sway itself, its sockets and outputs, XWayland's
 * display, then a wtype process that serves as the keyboard. socket is set only once sway has
 * answered, and cleared again if no keyboard appears. The client methods hand out the environment
 * a program needs to join the desktop, while queries, grabs and key presses all go through
 * runTool().
 */
#include "swaydesktop.h"

#include "toolrun.h"
#include "waituntil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// These must be the ids behind the names nobody and nogroup given to setpriv below, or sway could
// not write in the folders handed over to it.
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

bool asRoot()
{
    return geteuid() == 0;
}

} // namespace

SwayDesktop::SwayDesktop(int outputs)
{
    if (!scratch.isValid())
        return;
    // sway, as nobody, walks into the scratch folder and writes in its own.
    chmod(QFile::encodeName(scratch.path()).constData(), 0755);
    runtime = scratch.filePath(QStringLiteral("sway-runtime"));
    clientRuntime = scratch.filePath(QStringLiteral("client-runtime"));
    const QString home = scratch.filePath(QStringLiteral("home"));
    for (const QString &folder : { runtime, clientRuntime, home }) {
        QDir().mkpath(folder);
        chmod(QFile::encodeName(folder).constData(), 0700);
    }
    // clientRuntime is left out here: it stays with the test's own user, who runs the clients and
    // tools.
    if (asRoot()) {
        for (const QString &folder : { runtime, home }) {
            if (chown(QFile::encodeName(folder).constData(), nobody, nogroup) != 0)
                return;
        }
    }
    const QString config = scratch.filePath(QStringLiteral("config"));
    QFile configFile(config);
    if (!configFile.open(QIODevice::WriteOnly))
        return;
    // XWayland lets in the user's own clients alone: the test's too, where
    // it is root.
    configFile.write("output * bg #ff00ff solid_color\n"
                     "xwayland enable\n"
                     "exec xhost +si:localuser:" + QByteArray(asRoot() ? "root" : qgetenv("USER"))
                     + " && printenv DISPLAY > " + QFile::encodeName(home) + "/display\n");
    // Closing flushes the buffered text, so that sway finds the whole config when it starts.
    configFile.close();
    chmod(QFile::encodeName(config).constData(), 0644);

    const QStringList swayEnvironment {
        QStringLiteral("XDG_RUNTIME_DIR=") + runtime, QStringLiteral("HOME=") + home,
        QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"), QStringLiteral("WLR_BACKENDS=headless"),
        QStringLiteral("WLR_HEADLESS_OUTPUTS=%1").arg(outputs), QStringLiteral("WLR_RENDERER=pixman"),
        QStringLiteral("WLR_LIBINPUT_NO_DEVICES=1"),
    };
    QStringList command;
    if (asRoot())
        command << QStringLiteral("--reuid=nobody") << QStringLiteral("--regid=nogroup")
                << QStringLiteral("--clear-groups");
    // env -i drops the test's own variables, so that a surrounding session's DISPLAY or
    // WAYLAND_DISPLAY does not reach sway.
    command << QStringLiteral("env") << QStringLiteral("-i") << swayEnvironment << QStringLiteral("sway")
            << QStringLiteral("-c") << config;
    sway.reset(new GroupProcess);
    sway->setProcessChannelMode(QProcess::MergedChannels);
    // Without setpriv the list begins with the program to run, env. start() takes the list by
    // reference, so it sees only the arguments that takeFirst() leaves.
    if (asRoot())
        sway->start(QStringLiteral("setpriv"), command);
    else
        sway->start(command.takeFirst(), command);
    if (!sway->waitForStarted())
        return;

    // Ready once its IPC answers with every output listed.
    QString waylandSocket;
    const bool ready = waitUntil(
        [&] {
            // Sockets are listed only with QDir::System.
            const QStringList entries = QDir(runtime).entryList(QDir::System | QDir::Files);
            for (const QString &entry : entries) {
                if (entry.startsWith(QLatin1String("wayland-")) && !entry.endsWith(QLatin1String(".lock")))
                    waylandSocket = QDir(runtime).filePath(entry);
                else if (entry.startsWith(QLatin1String("sway-ipc.")))
                    ipc = QDir(runtime).filePath(entry);
            }
            // The order matters: outputs() reaches sway through ipc, so it is asked only once that
            // is found. Only active outputs count, so for two outputs both must be active.
            return !waylandSocket.isEmpty() && !ipc.isEmpty() && this->outputs().size() == outputs;
        },
        30000);
    if (!ready || sway->state() != QProcess::Running)
        return;
    socket = waylandSocket;
    // The shell makes the file before printenv writes the line into it.
    waitUntil([&] {
        QFile displayFile(home + QStringLiteral("/display"));
        const QByteArray line = displayFile.open(QIODevice::ReadOnly) ? displayFile.readAll() : QByteArray();
        // Only a line with its newline is whole: ":1\n" gives ":1", while ":1" alone keeps the
        // wait going.
        xDisplay = line.endsWith('\n') ? QString::fromLocal8Bit(line).trimmed() : QString();
        return !xDisplay.isEmpty();
    }, 10000);

    // The user's keyboard, plugged in until the desktop goes.
    keyboard.reset(new GroupProcess);
    QProcessEnvironment keyboardEnvironment = QProcessEnvironment::systemEnvironment();
    // The value is everything after the first "=", further ones included. The bare entry "DISPLAY"
    // becomes a variable with an empty value.
    for (const QString &entry : waylandClient())
        keyboardEnvironment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    keyboard->setProcessEnvironment(keyboardEnvironment);
    // The virtual keyboard lasts only as long as its wtype runs, so this one is told to sleep for
    // 86400000 ms, a whole day.
    keyboard->start(QStringLiteral("wtype"), { QStringLiteral("-s"), QStringLiteral("86400000") });
    const bool plugged = keyboard->waitForStarted() && waitUntil([&] {
        // The quotes are part of the search: it finds the JSON value "keyboard", not a device name
        // that merely contains the word.
        return swaymsg({ QStringLiteral("-t"), QStringLiteral("get_inputs") }).contains(QLatin1String("\"keyboard\""));
    }, 10000);
    if (!plugged)
        socket.clear();
}

// The keyboard goes first, being a client of sway. Either pointer may be null after an early
// return from the constructor. A process that ignores the polite request for 10 s is killed.
SwayDesktop::~SwayDesktop()
{
    for (GroupProcess *process : { keyboard.data(), sway.data() }) {
        if (!process || process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(10000)) {
            process->kill();
            process->waitForFinished();
        }
    }
}

// Reading uses the output up: a second call returns only what sway has written since the first.
QString SwayDesktop::errors() const
{
    return sway ? QString::fromLocal8Bit(sway->readAll()) : QString();
}

QStringList SwayDesktop::waylandClient() const
{
    // socket holds the full path, which Wayland clients accept, so XDG_RUNTIME_DIR need not be the
    // folder the socket lies in.
    return { QStringLiteral("WAYLAND_DISPLAY=") + socket, QStringLiteral("XDG_RUNTIME_DIR=") + clientRuntime,
             QStringLiteral("QT_QPA_PLATFORM=wayland"), QStringLiteral("DISPLAY") };
}

QStringList SwayDesktop::xwaylandClient() const
{
    return { QStringLiteral("WAYLAND_DISPLAY=") + socket, QStringLiteral("XDG_RUNTIME_DIR=") + clientRuntime,
             QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=") + xDisplay };
}

QString SwayDesktop::runTool(const QString &program, const QStringList &arguments, bool *ok) const
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), clientRuntime);
    environment.insert(QStringLiteral("SWAYSOCK"), ipc);
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    // False also when the program could not be started; kill() then has nothing to do.
    const bool finished = tool.waitForFinished(30000);
    if (!finished)
        tool.kill(), tool.waitForFinished();
    if (ok)
        *ok = finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

QString SwayDesktop::swaymsg(const QStringList &arguments, bool *ok) const
{
    return runTool(QStringLiteral("swaymsg"), arguments, ok);
}

// A failed query gives an empty list, which the constructor's wait takes as not ready yet.
QStringList SwayDesktop::outputs() const
{
    bool ok = false;
    const QString answer = swaymsg({ QStringLiteral("-t"), QStringLiteral("get_outputs"), QStringLiteral("-r") }, &ok);
    QStringList names;
    if (!ok)
        return names;
    const QJsonArray list = QJsonDocument::fromJson(answer.toUtf8()).array();
    for (const QJsonValue &output : list) {
        if (output.toObject().value(QStringLiteral("active")).toBool())
            names << output.toObject().value(QStringLiteral("name")).toString();
    }
    return names;
}

QImage SwayDesktop::grab(const QString &output) const
{
    const QString file = scratch.filePath(QStringLiteral("grab-%1.png").arg(output));
    // Grabs of one output share a file name, so the last picture is removed before it could pass
    // for the new one.
    QFile::remove(file);
    bool ok = false;
    runTool(QStringLiteral("grim"), { QStringLiteral("-o"), output, file }, &ok);
    return ok ? QImage(file) : QImage();
}

bool SwayDesktop::key(const QString &name) const
{
    bool ok = false;
    runTool(QStringLiteral("wtype"), { QStringLiteral("-k"), name }, &ok);
    return ok;
}
