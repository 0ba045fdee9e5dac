/*
 * Builds the help, the usage lines and the answers to a command line from one table of modes, so
 * that the three cannot disagree on what exists. answerCommandLine is the entry: it finds the mode
 * by its flag, then either prints a help or an error and gives an exit status, or gives nullopt to
 * let the program go on. The texts are constants with static storage, so the views and spans
 * handed out stay valid for the whole run.
 */
#include "headless/usage.h"

#include <algorithm>
#include <cstdio>

#include "config/identity.h"

namespace meshdeck::headless {
namespace {

constexpr optionHelp kTimeout[] = {
    {"--timeout SECONDS",
     "How long the whole may take, from 1 to 3600 seconds (default 30); a service with no "
     "answer by then is failed (\"no answer in 30 s\")."},
};

// The timeout's entry is copied from kTimeout, so that its wording is kept in one place for the
// modes that take it.
constexpr optionHelp kMapOptions[] = {
    kTimeout[0],
    {"--format FORMAT",
     "text (a line per hostname: its chain and verdict, the default), json (the rows and "
     "their links as data) or dot (a Graphviz digraph, hostnames to zones to tunnels to "
     "peers, broken edges red: dot -Tsvg draws it)."},
};

constexpr optionHelp kHistoryOptions[] = {
    {"--since PERIOD",
     "How far back: 24h, 7d, 30d, 90d or 400d (default 24h); the runs that overlap the "
     "period are printed."},
    {"--service SERVICE",
     "Only tailscale, cloudflare or umami; given again, that one too (default every "
     "service)."},
    {"--format FORMAT", "csv (with a header row; the default) or json (an array of objects)."},
};

// The order here is the order of the usage lines and of the help. Each entry views an options
// array, which therefore has to be declared above; an empty list, as for --serve-metrics, prints
// no options under the mode.
constexpr modeHelp kModes[] = {
    {"--check", "[--timeout SECONDS] [tailscale|cloudflare|umami|map]...",
     "Fetches each named service once (all three when none is named), in parallel, and "
     "prints the result in the monitoring-plugins format: a status line with performance "
     "data, then one line per service. The exit status follows the worst card: 0 OK, "
     "1 WARNING (needs attention, not configured included), 2 CRITICAL (failed), 3 UNKNOWN "
     "(nothing to judge, or bad arguments). With map, every service is fetched and the "
     "ways in are judged too: a broken hostname is CRITICAL and named, one needing "
     "attention a WARNING.",
     kTimeout},
    {"--serve-metrics",
     "ADDRESS:PORT",
     "Runs the three pollers and serves GET /metrics in the Prometheus text format on "
     "ADDRESS:PORT, an IPv4 address or a host name with one: 127.0.0.1:9464, or "
     "0.0.0.0:9464 to be scraped from elsewhere (the endpoint has no authentication). Ends "
     "with status 0 on SIGTERM or SIGINT; a malformed or busy address ends it at once with "
     "status 2.",
     {}},
    {"--map", "[--timeout SECONDS] [--format text|json|dot]",
     "Fetches each service once, as --check does, and prints the ways in: every public "
     "hostname (of the tunnels' ingress rules, the DNS records to tunnels, the Umami "
     "websites and what this node serves through Funnel) with its chain, zone, DNS record, "
     "tunnel, ingress rule and origin peer, and what of it is broken.",
     kMapOptions},
    {"--calendar", "[--timeout SECONDS] [tailscale|cloudflare|umami]...",
     "Fetches the named services once, as --check does, and prints what of them expires, "
     "and the keys of the peers watched in the window, as an RFC 5545 calendar: an event at "
     "each expiry, with an alarm 7 days before.",
     kTimeout},
    {"--history",
     "[--since 24h|7d|30d|90d|400d] [--service tailscale|cloudflare|umami] "
     "[--format csv|json]",
     "Prints the runs of equal verdicts the window kept in its history: service, tone, "
     "label, reason, start, end and seconds. Reads the file while a window may be writing "
     "it, and writes nothing; no history to read ends with status 1.",
     kHistoryOptions},
};

constexpr optionHelp kGeneral[] = {
    {"-h, --help", "Prints this help on standard output; after a mode, that mode's."},
    {"--version", "Prints the version."},
};

constexpr std::string_view kWindowText =
    "Tailscale, Cloudflare and Umami health at a glance. With no arguments, opens the "
    "window: a card for each service, its detail screen and its set-up form. One window "
    "per desktop session: starting it again shows the one open. The modes need no display: "
    "they run meshdeck-headless, which stands beside meshdeck and loads no GUI library.";

constexpr std::string_view kHeadlessText =
    "The modes of meshdeck without a display or any GUI library: meshdeck --check and the "
    "others run this program, so either name works.";

constexpr std::string_view kEndText =
    "An unknown option or a bad argument prints the usage on standard error and ends with "
    "status 2 (3 for --check, a monitoring plugin's UNKNOWN). Credentials are read as the "
    "window reads them: the environment, ~/.config/meshdeck/cloudflare.env and umami.env, "
    "then what the set-up forms saved in the keyring (never asked to show a prompt here).";

// Counts the indent too. Only wrapped() keeps to it: usage lines and option names are printed
// whole, however long.
constexpr std::size_t kWidth = 80;

// `text` wrapped between blanks to the width, each line indented.
std::string wrapped(std::string_view text, std::size_t indent) {
    // Words are gathered in `line` until the next would pass the width. With an indent of 6 and a
    // line of 70, a word of 3 makes 6 + 70 + 1 + 3 = 80 and still fits; a word of 4 starts a new
    // line. A word too long for any line stands alone and is not cut.
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        // After the last blank, find gives npos, and min turns that into the end of the text; `at`
        // then lands past the end and the loop stops.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        if (!line.empty() && indent + line.size() + 1 + word.size() > kWidth) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + std::string(word);
        at = end + 1;
    }
    // The last line is still pending when the loop ends. An empty text leaves none, and gives an
    // empty string without a newline.
    if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
    return out;
}

std::string programName(Program program) {
    return program == Program::window ? "meshdeck" : "meshdeck-headless";
}

std::string optionsText(std::span<const optionHelp> options, std::size_t indent) {
    std::string out;
    // The name stands at the indent and its text 4 columns further in: at 6 and 10 under a mode,
    // at 2 and 6 for the general options.
    for (const optionHelp& o : options)
        out += std::string(indent, ' ') + std::string(o.name) + "\n" + wrapped(o.text, indent + 4);
    return out;
}

std::string modeText(const modeHelp& m) {
    return "  " + std::string(m.flag) + " " + std::string(m.args) + "\n" + wrapped(m.text, 6) +
           optionsText(m.options, 6);
}

bool isHelp(std::string_view a) {
    return a == "--help" || a == "-h";
}

}  // namespace

std::span<const modeHelp> modes() {
    return kModes;
}

// Matches the whole flag exactly, so "--check=x" or "--che" finds nothing. The pointer is into the
// static table: the caller does not free it, and must test it for null.
const modeHelp* modeNamed(std::string_view flag) {
    for (const modeHelp& m : kModes)
        if (m.flag == flag) return &m;
    return nullptr;
}

// Names meshdeck whichever program runs, as the headless one's modes are reached through it too. A
// flag that is no mode gives an empty string.
std::string usageOf(std::string_view flag) {
    const modeHelp* m = modeNamed(flag);
    return m ? "usage: meshdeck " + std::string(m->flag) + " " + std::string(m->args) : "";
}

std::string usageText(Program program) {
    const std::string name = programName(program);
    std::string out = "usage: " + name + " [-h | --help | --version]\n";
    // Seven blanks, the length of "usage: ", align the program's name under the one on the first
    // line.
    for (const modeHelp& m : kModes)
        out += "       " + name + " " + std::string(m.flag) + " " + std::string(m.args) + "\n";
    return out;
}

std::string helpText(Program program) {
    std::string out = usageText(program) + "\n" +
                      wrapped(program == Program::window ? kWindowText : kHeadlessText, 0) +
                      "\nModes:\n";
    for (const modeHelp& m : kModes) out += modeText(m);
    return out + "\nOptions:\n" + optionsText(kGeneral, 2) + "\n" + wrapped(kEndText, 0);
}

// The order of the tests matters: a mode first, then the window's empty command line, then the
// general options; what is left is an error. Only the first argument is judged, apart from a help
// option after a mode.
std::optional<int> answerCommandLine(Program program, int argc, const char* const* argv) {
    const std::string name = programName(program);
    // With no argument this is empty, which matches no mode and no option, so the tests below need
    // not check argc again before reading it.
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (const modeHelp* m = modeNamed(first)) {
        // Help is looked for anywhere after the mode and wins over the other arguments, even where
        // a value was due: "--check --timeout -h" prints the help and ends with 0.
        for (int i = 2; i < argc; ++i) {
            if (!isHelp(argv[i])) continue;
            std::printf("%s\n%s", usageOf(m->flag).c_str(), modeText(*m).c_str());
            return 0;
        }
        // The mode's other arguments are not looked at here: judging them is left to the mode.
        return std::nullopt;
    }
    if (argc < 2 && program == Program::window) return std::nullopt;
    if (isHelp(first)) {
        std::fputs(helpText(program).c_str(), stdout);
        return 0;
    }
    if (first == "--version") {
        std::printf("%s %s\n", name.c_str(), kVersion);
        return 0;
    }
    // Only the headless program gets here with no argument, as the window has returned above. An
    // argument given but empty is reported as unknown instead.
    if (argc < 2)
        std::fprintf(stderr, "%s: give a mode\n", name.c_str());
    else
        std::fprintf(stderr, "%s: unknown %s \"%s\"\n", name.c_str(),
                     first.starts_with("-") ? "option" : "argument", argv[1]);
    std::fprintf(stderr, "%sTry '%s --help' for more.\n", usageText(program).c_str(), name.c_str());
    return 2;
}

}  // namespace meshdeck::headless
