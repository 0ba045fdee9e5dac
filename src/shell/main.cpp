#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "headless/check.h"
#include "headless/serve.h"
#include "platform/process.h"
#include "shell/run.h"

namespace {

// The headless modes run without the GUI toolkit: no display is needed or opened.
int runHeadless(std::string_view mode, std::vector<std::string> args) {
    if (mode == "--check") return meshdeck::headless::runCheck(args);
    return meshdeck::headless::serveMetrics(args);
}

}  // namespace

int main(int argc, char** argv) {
    // A launcher that left SIGCHLD ignored would make the kernel reap the Tailscale tool
    // before its exit status can be read.
    std::signal(SIGCHLD, SIG_DFL);
    int rc = 0;
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--check" || mode == "--serve-metrics") {
        rc = runHeadless(mode, std::vector<std::string>(argv + 2, argv + argc));
    } else {
        // Shared with the pollers for the life of the process, and never destroyed: no
        // way out of the process may wait for a fetch or free what one still uses.
        auto& state = *new meshdeck::app;
        rc = meshdeck::runMeshdeck(argc, argv, state);
    }
    // Background fetches are not waited for, and a tool one of them runs ends with them.
    meshdeck::process::killRunning();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);
}
