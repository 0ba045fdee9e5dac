#include "shell/run.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "config/identity.h"
#include "config/state.h"
#include "desktop/instance.h"
#include "platform/process.h"
#include "platform/text.h"
#include "shell/desktop.h"
#include "shell/window.h"
#include "ui/qt/application.h"

namespace meshdeck {

namespace {

// Ends the process at once when a library calls exit() (Qt's X11 plugin does when the
// display connection is lost): destructors run then would free, or wait for, what the
// fetches under way still use. The state files are written first.
void endAtOnce(int status, void* state) {
    static_cast<app*>(state)->cards().flushFiles();
    process::killRunning();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

// The watched peers and tunnels, the expiry notices told and a mute of notifications, kept under
// the state folder (nowhere when there is none).
void loadWatchList(app& state) {
    const std::string dir = stateDir();
    // The folder is the program's own: private, also when an earlier version made it.
    if (!dir.empty()) makePrivateFolder(dir);
    if (auto err = state.cards().loadWatched(dir.empty() ? "" : dir + "/watched.tsv"))
        std::fprintf(stderr, "meshdeck: watched peers: %s\n", clipError(*err).c_str());
    if (auto err =
            state.cards().loadWatchedTunnels(dir.empty() ? "" : dir + "/watched-tunnels.tsv"))
        std::fprintf(stderr, "meshdeck: watched tunnels: %s\n", clipError(*err).c_str());
    if (auto err = state.cards().loadExpiryNotices(dir.empty() ? "" : dir + "/expiry-notices.tsv"))
        std::fprintf(stderr, "meshdeck: expiry notices: %s\n", clipError(*err).c_str());
    if (auto err = state.cards().loadMute(dir.empty() ? "" : dir + "/muted-until"))
        std::fprintf(stderr, "meshdeck: muted notifications: %s\n", clipError(*err).c_str());
}

// The history file, opened on its own thread (nowhere without a state folder).
void startHistory(app& state) {
    const std::string dir = stateDir();
    if (dir.empty()) return state.startHistory(nullptr);
    state.startHistory(std::make_shared<HistoryRecorder>(
        dir + "/history.db", serviceModules().size(), [&state] { state.contentChangedSoon(); }));
}

}  // namespace

int runMeshdeck(int argc, char** argv, app& state) {
    std::unique_ptr<ui::qt::Window> window;
    int rc = ui::qt::runApplication(
        argc, argv, {kDisplayName, kVersion, kAppId},
        [&] {
            // Registered after the toolkit's own: run before any of its clean-up.
            on_exit(endAtOnce, &state);
            // One window per session, and so one writer of the history: a second launch
            // shows the first and ends.
            if (desktop::askRunningInstance(QString::fromUtf8(kAppId))) {
                QCoreApplication::exit(0);
                return;
            }
            loadWatchList(state);
            window = openMainWindow(state);
            state.attachWindow(window.get());
            // The first poll starts a process and decodes its output: not while the first
            // frame is being drawn. The order and the "at once" are kept.
            // D-Bus clients too stay off the way to the first frame.
            window->afterFirstFrame([&] {
                if (!desktop::serveInstance(
                        QString::fromUtf8(kAppId), [&] { bringUp(state, *window); },
                        window.get())) {
                    QCoreApplication::exit(0);  // another launch won the name at the same moment
                    return;
                }
                connectDesktop(state, *window);
                startHistory(state);
                state.startPolling();
            });
        },
        [&] {
            if (!window) return;
            window->saveState();
            // The window goes while the application object is still there: on Wayland its
            // buffers are released through the display connection, which goes with it.
            state.detachWindow();
            window.reset();
        });
    // Fetches may be blocked on the network or a child process: end without waiting. The
    // state files are written as they stand.
    state.detachPollers();
    state.cards().flushFiles();
    return rc;
}

}  // namespace meshdeck
