#include "ui/qt/application.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "ui/qt/accessible.h"

namespace meshdeck::ui::qt {

namespace {

int signalFds[2] = {-1, -1};
// Held while a task is posted and while the loop is declared stopped, so that no post
// reaches an application object that is going away.
std::mutex postMu;
std::atomic<bool> loopRunning{false};
QString firstPlatformWarning;

void onSignal(int) {
    char c = 1;
    [[maybe_unused]] auto n = ::write(signalFds[1], &c, 1);
}

// The one line of a loop that cannot run: date and time, then the error.
[[noreturn]] void failStartup(const QString& message) {
    std::time_t t = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", std::localtime(&t));
    QString line = message.section(QLatin1Char('\n'), 0, 0).trimmed();
    std::fprintf(stderr, "%s %s\n", stamp, line.toLocal8Bit().constData());
    std::fflush(stderr);
    _exit(1);  // no abort, no core dump
}

void messageHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    if (type == QtFatalMsg) {
        // Qt names the cause (no display, say) in its first warning before giving up.
        failStartup(firstPlatformWarning.isEmpty() ? msg : firstPlatformWarning);
    }
    bool platform = ctx.category && QByteArray(ctx.category).startsWith("qt.qpa");
    if (!loopRunning && platform) {
        if (firstPlatformWarning.isEmpty()) firstPlatformWarning = msg;
        return;
    }
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    std::fprintf(stderr, "%s\n", qPrintable(msg));
}

void setLoopRunning(bool running) {
    std::lock_guard lock(postMu);
    loopRunning = running;
}

}  // namespace

void postToUi(std::function<void()> task) {
    std::lock_guard lock(postMu);
    if (!loopRunning) return;  // the application object may be going away
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

int runApplication(int argc, char** argv, const AppIdentity& id,
                   const std::function<void()>& whenReady,
                   const std::function<void()>& beforeQuit) {
    qInstallMessageHandler(messageHandler);
    // WM_CLASS on X11 is (instance, class): both become the identifier, so the desktop
    // matches the window with its launcher.
    std::vector<char*> args(argv, argv + argc);
    std::string nameFlag = "-name", nameValue = id.id;
    args.push_back(nameFlag.data());
    args.push_back(nameValue.data());
    // Native on a Wayland session, X11 otherwise, unless the user chose a platform.
    std::string platformFlag = "-platform", platformValue = "wayland;xcb";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        args.push_back(platformFlag.data());
        args.push_back(platformValue.data());
    }
    args.push_back(nullptr);
    int qtArgc = static_cast<int>(args.size()) - 1;

    // The display name reaches the desktop through the desktop entry of the same
    // identifier; handing it to Qt would append it to the window title ("Ops — Meshdeck").
    QGuiApplication::setApplicationName(QString::fromUtf8(id.id));
    QGuiApplication::setApplicationVersion(QString::fromUtf8(id.version));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(id.id));
    installAccessibility(QString::fromUtf8(id.displayName));
    QGuiApplication app(qtArgc, args.data());

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalFds) == 0) {
        auto* notifier = new QSocketNotifier(signalFds[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app,
                         [] { QGuiApplication::quit(); });
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
    }
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] {
        setLoopRunning(false);
        if (beforeQuit) beforeQuit();
    });
    QTimer::singleShot(0, &app, [&] { whenReady(); });
    setLoopRunning(true);
    int rc = QGuiApplication::exec();
    setLoopRunning(false);
    return rc == 0 ? 0 : 1;
}

}  // namespace meshdeck::ui::qt
