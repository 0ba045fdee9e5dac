#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "config/identity.h"
#include "config/keyring.h"
#include "headless/usage.h"
#include "platform/process.h"
#include "shell/history_keeper.h"
#include "shell/run.h"

namespace {

// The headless modes are a program of their own, which loads no GUI library: this one,
// which maps them all, hands over to it in place, as if it had been started.
int runHeadless(char** argv) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
    path = path.substr(0, path.rfind('/') + 1) + "meshdeck-headless";
    argv[0] = path.data();
    execv(path.c_str(), argv);
    std::fprintf(stderr, "meshdeck: cannot run %s: %s\n", path.c_str(), std::strerror(errno));
    return std::string_view(argv[1]) == "--check" ? 3 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    // --help, --version and an unknown option are answered before the toolkit starts: no
    // window opens, and no display is needed for them.
    if (auto answered =
            meshdeck::headless::answerCommandLine(meshdeck::headless::Program::window, argc, argv))
        return *answered;
    if (argc > 1) return runHeadless(argv);  // what is left is a mode
    // A launcher that left SIGCHLD ignored would make the kernel reap the Tailscale tool
    // before its exit status can be read.
    std::signal(SIGCHLD, SIG_DFL);
    // Saved credentials: the desktop's keyring, asked only when something was saved, and
    // unlocked through the desktop's own prompt when it is locked.
    auto credentials = std::make_shared<const meshdeck::credentialChain>(
        std::make_shared<meshdeck::Keyring>(meshdeck::kAppId));
    // Shared with the pollers for the life of the process, and never destroyed: no way out
    // of the process may wait for a fetch or free what one still uses.
    // The zones' certificates read are kept in the history file, for the next start.
    auto kept = std::make_shared<meshdeck::historyKeeper>();
    auto& services = *new meshdeck::monitors(credentials, {kept});
    auto& state = *new meshdeck::app(services, credentials, kept);
    const int rc = meshdeck::runMeshdeck(argc, argv, state);
    // Background fetches are not waited for, and a tool one of them runs ends with them.
    meshdeck::process::killRunning();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);
}
