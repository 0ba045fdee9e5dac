#include "shell/run.h"

#include <csignal>
#include <memory>

#include "shell/identity.h"
#include "shell/window.h"
#include "ui/qt/application.h"
#include "ui/qt/notifications.h"

namespace meshdeck {

namespace {

// Tells the desktop of each card's change, unless MESHDECK_NOTIFY=0; a click on a
// notification brings the window up on that service's screen. A failed card also asks
// for attention while the window is in the background.
void tellTheDesktop(app& state, ui::qt::Window& window) {
    if (qEnvironmentVariable("MESHDECK_NOTIFY") == QLatin1String("0")) return;
    auto* notifier = new ui::qt::Notifier(
        QString::fromUtf8(kDisplayName), QString::fromUtf8(kAppId),
        [&state, &window](int service) {
            state.screen = service + 1;
            window.contentChanged();
            window.show();
            window.raise();
            window.requestActivate();
        },
        &window);
    state.notify = [notifier, &window](int service, const notice& n) {
        notifier->show(service, QString::fromStdString(n.summary), QString::fromStdString(n.body),
                       n.critical);
        if (n.critical && !window.isActive()) window.alert(0);
    };
}

}  // namespace

int runMeshdeck(int argc, char** argv, app& state) {
    // A launcher that left SIGCHLD ignored would make the kernel reap the Tailscale tool
    // before its exit status can be read.
    std::signal(SIGCHLD, SIG_DFL);
    std::unique_ptr<ui::qt::Window> window;
    int rc = ui::qt::runApplication(
        argc, argv, {kDisplayName, kVersion, kAppId},
        [&] {
            window = openMainWindow(state);
            state.win = window.get();
            // The first poll starts a process and decodes its output: not while the first
            // frame is being drawn. The order and the "at once" are kept.
            // D-Bus clients too stay off the way to the first frame.
            window->afterFirstFrame([&] {
                tellTheDesktop(state, *window);
                state.startPolling();
            });
        },
        [&] {
            if (window) window->saveState();
        });
    // Fetches may be blocked on the network or a child process: end without waiting.
    state.detachPollers();
    return rc;
}

}  // namespace meshdeck
