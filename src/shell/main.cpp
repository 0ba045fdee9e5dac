#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "shell/app.h"
#include "shell/identity.h"
#include "shell/window.h"
#include "ui/qt/application.h"

int main(int argc, char** argv) {
    using namespace meshdeck;
    // A launcher that left SIGCHLD ignored would make the kernel reap the Tailscale tool
    // before its exit status can be read.
    std::signal(SIGCHLD, SIG_DFL);
    static app state;  // shared with the pollers for the life of the process
    std::unique_ptr<ui::qt::Window> window;

    int rc = ui::qt::runApplication(
        argc, argv, {kDisplayName, kVersion, kAppId},
        [&] {
            window = openMainWindow(state);
            state.win = window.get();
            state.startPolling();
        },
        [&] {
            if (window) window->saveState();
        });

    // Fetches may be blocked on the network or a child process: end without waiting.
    state.detachPollers();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);
}
