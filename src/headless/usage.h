#pragma once

// The command line, written once: the modes and options of both programs, which `--help`
// prints, bad arguments print the usage of, and the manual pages follow (a test holds
// them to `--help`). No GUI library: the window's program reads it before one starts.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace meshdeck::headless {

struct optionHelp {
    std::string_view name;  // with its argument: "--timeout SECONDS"
    std::string_view text;
};

struct modeHelp {
    std::string_view flag;  // "--check"
    std::string_view args;  // what follows it in the usage
    std::string_view text;
    std::span<const optionHelp> options;
};

// The headless modes, in the order the help tells them.
std::span<const modeHelp> modes();
const modeHelp* modeNamed(std::string_view flag);

// "usage: meshdeck --check [--timeout SECONDS] [tailscale|cloudflare|umami]...", for a
// mode's bad arguments.
std::string usageOf(std::string_view flag);

// Which program reads the command line: the window's, which also runs the modes, or the
// headless one, which has nothing to do without one.
enum class Program { window, headless };

// Every mode and option, for standard output.
std::string helpText(Program program);
// The usage lines alone, for standard error.
std::string usageText(Program program);

// What the command line asks before anything else starts: `--help` (of the program, or
// of a mode when it follows one), `--version`, an unknown option, or, for the headless
// program, no mode. Prints the answer and returns the exit status; nullopt when the
// arguments are a mode's (or none, for the window) and the program goes on.
std::optional<int> answerCommandLine(Program program, int argc, const char* const* argv);

}  // namespace meshdeck::headless
