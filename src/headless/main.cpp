// meshdeck-headless: the check and the exporter, with no GUI library loaded. `meshdeck
// --check` and `meshdeck --serve-metrics` hand over to it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/identity.h"
#include "config/keyring.h"
#include "config/state.h"
#include "headless/calendar.h"
#include "headless/check.h"
#include "headless/export.h"
#include "headless/map.h"
#include "headless/serve.h"
#include "headless/stored_dates.h"
#include "headless/usage.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    // --help, --version and what is no mode are answered before anything is asked.
    if (auto answered = meshdeck::headless::answerCommandLine(meshdeck::headless::Program::headless,
                                                              argc, argv))
        return *answered;
    // A launcher that left SIGCHLD ignored would make the kernel reap the Tailscale tool
    // before its exit status can be read.
    std::signal(SIGCHLD, SIG_DFL);
    const std::string_view mode = argc > 1 ? argv[1] : "";
    const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
    // What was saved from the window is read from the keyring, which is never asked to
    // prompt: no desktop may be there to show one (a locked keyring says so instead).
    auto credentials = std::make_shared<const meshdeck::credentialChain>(
        std::make_shared<meshdeck::Keyring>(meshdeck::kAppId,
                                            meshdeck::Keyring::Options{.prompt = false}));
    // The zones' certificates as the window last read them; the exporter reads them anew
    // as its polls go on (keeping them in memory), the one-off modes take what was kept.
    const std::string dir = meshdeck::stateDir();
    const meshdeck::cfCertificateSource certificates{
        std::make_shared<meshdeck::headless::storedDates>(dir.empty() ? "" : dir + "/history.db"),
        mode == "--serve-metrics"};
    // Never destroyed: the process ends without waiting for a fetch under way.
    auto& services = *new meshdeck::monitors(credentials, certificates);
    // The window's watched peers, whose keys the calendar and the exporter tell.
    const std::string watched = dir.empty() ? "" : dir + "/watched.tsv";
    int rc = 2;
    if (mode == "--check") {
        rc = meshdeck::headless::runCheck(args, services);
    } else if (mode == "--serve-metrics") {
        rc = meshdeck::headless::serveMetrics(args, services, watched);
    } else if (mode == "--map") {
        rc = meshdeck::headless::runMap(args, services);
    } else if (mode == "--calendar") {
        rc = meshdeck::headless::runCalendar(args, services, watched);
    } else if (mode == "--history") {
        rc = meshdeck::headless::runHistoryExport(args, dir.empty() ? "" : dir + "/history.db");
    }
    // A tool still running for a fetch not waited for ends with the process.
    meshdeck::process::killRunning();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);
}
