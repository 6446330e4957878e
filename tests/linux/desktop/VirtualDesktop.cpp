/*
 * Drives the desktop by running command line tools and reading their text, and by asking the X
 * server through Qt and X11Connection. Nearly everything passes through tool, which turns a failed
 * run into nullopt; the readers built on it turn that into an empty string or false. Changes on
 * the desktop happen in other processes, so waitUntil polls for them while Qt's events keep
 * flowing. Client ties a spawned program to an object's lifetime and finds its window by process
 * id.
 */
#include "tests/linux/desktop/VirtualDesktop.h"

#include "platform/linux/desktop/common/ProcessTools.h"
#include "platform/linux/desktop/x11/X11Connection.h"
#include "platform/linux/desktop/x11/X11Windows.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// posix_spawn takes the environment as an argument; passing ours gives the child the same DISPLAY.
extern char** environ;

namespace ondrala::linux_desktop::testing {

std::optional<QString> tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // The wait is also false when the program could not be started. One still running after ten
    // seconds is killed when process is destroyed.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::optional<QString> xfconf(const QString& property) {
    return tool("/usr/bin/xfconf-query", {"-c", "xfce4-desktop", "-p", property});
}

void setXfconf(const QString& property, const QString& type, const QString& value) {
    // -n with -t creates the property if it does not exist yet.
    tool("/usr/bin/xfconf-query",
         {"-c", "xfce4-desktop", "-p", property, "-n", "-t", type, "-s", value});
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so it runs at least once, even with a limit of
    // zero.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void ensureXfdesktop() {
    const char* display = std::getenv("DISPLAY");
    if (processesOnDisplay("xfdesktop", display).empty())
        (void)startDetached("/usr/bin/xfdesktop", {});
    // The process exists before it has drawn anything; the root property awaited next shows that
    // it has set its picture.
    waitUntil([&] { return !processesOnDisplay("xfdesktop", display).empty(); });
    waitUntil([] { return rootProperty("XFDESKTOP_IMAGE_FILE_0") != QString(); });
}

QColor pixelAt(int x, int y) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window 0 stands for the whole screen, so the pixel includes whatever lies on top there.
    const QImage image = screen->grabWindow(0, x, y, 1, 1).toImage();
    return image.isNull() ? QColor() : image.pixelColor(0, 0);
}

QString rootProperty(const QString& name) {
    const auto text = tool("/usr/bin/xprop", {"-root", name});
    if (!text)
        return {};
    // "NAME(TYPE) = value", or "NAME(WINDOW): window id # 0x..." for windows.
    const auto windowId = text->indexOf("window id # ");
    // The text sought is 12 characters long; what is left is the id in hexadecimal, such as
    // 0x1e00007.
    if (windowId >= 0)
        return text->mid(windowId + 12);
    const auto equals = text->indexOf(" = ");
    return equals < 0 ? QString() : text->mid(equals + 3).remove('"');
}

QString windowState(unsigned long window) {
    const auto text = tool("/usr/bin/xprop", {"-id", QString::number(window), "WM_STATE"});
    if (!text)
        return {};
    if (text->contains("window state: Normal"))
        return "Normal";
    if (text->contains("window state: Iconic"))
        return "Iconic";
    return {};
}

bool windowHasProperty(unsigned long window, const QString& name) {
    const auto text = tool("/usr/bin/xprop", {"-id", QString::number(window), name});
    // A missing property is told by the text; a run that failed counts as not having it.
    return text && !text->contains("not found");
}

Client::Client(const QString& program, const QStringList& arguments) {
    const QByteArray path = program.toLocal8Bit();
    // These arrays own the bytes argv points into, so they must outlive the spawn, and the
    // pointers are taken after the last one is added.
    std::vector<QByteArray> kept{path};
    for (const QString& argument : arguments)
        kept.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& item : kept)
        argv.push_back(item.data());
    // The argument list has to end in a null pointer.
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, path.constData(), nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        return;
    }
    auto x = X11Connection::open();
    if (!x)
        return;
    X11Windows windows(*x);
    // A window counts once the window manager has put it in the normal state. If none appears in
    // time, window() stays 0, which callers check for.
    waitUntil([&] {
        for (xcb_window_t window : windows.clientList()) {
            if (windows.processOf(window) == pid_ && windows.state(window) == WindowState::Normal) {
                window_ = window;
                return true;
            }
        }
        return false;
    });
}

Client::~Client() {
    // kill with -1 would signal every process we may signal, so a failed spawn must stop here.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    // Waiting reaps the child and holds the destructor until it has ended.
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

} // namespace ondrala::linux_desktop::testing
