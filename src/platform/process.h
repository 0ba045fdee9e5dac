#pragma once

#include <chrono>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace meshdeck::process {

// Finds an executable like a shell does: a name with a "/" is taken as it is, anything
// else is searched for in the directories of PATH. Only absolute entries are searched:
// empty and relative ones (places under the working directory) are skipped, so an unset
// or empty PATH finds nothing.
Result<std::string> lookPath(std::string_view name);

// How much of both streams together an outcome keeps; standard output is kept whole, once.
inline constexpr std::size_t kMaxCombinedOutput = 64 * 1024;

struct Outcome {
    enum class Kind { Exited, Signaled, StartFailed, WaitFailed, TimedOut, TooMuchOutput };
    Kind kind = Kind::StartFailed;
    int code = 0;  // exit status, or the signal number
    // Standard output and standard error together, in the order read (writes to the two
    // in quick succession may interleave by chunk, standard error first), as far as the
    // first kMaxCombinedOutput bytes: what a message about the run needs.
    std::string output;
    std::string standardOutput;  // standard output alone, whole

    bool success() const { return kind == Kind::Exited && code == 0; }
    // "exit status 1", "signal: killed", or why the program could not start.
    std::string description;
};

struct Limits {
    // How long the program may take; negative: no limit.
    std::chrono::milliseconds timeout{-1};
    // How much output (both streams together) is read at most.
    std::size_t maxOutput = std::numeric_limits<std::size_t>::max();
    // Room made for standard output before the first byte: a caller that knows about how
    // much comes (the last run's size) saves growing it by doubling, each step a copy and
    // fresh pages (at 12 MB, a fifth of the reading's cost).
    std::size_t expectedOutput = 0;
};

// Runs `path` with `args` (never through a shell), with no standard input, in a process
// group of its own, captures its output and waits for it to end. Reading stops once the
// program has ended and its output is drained, even while something it started keeps the
// output open. A program over either limit is killed with its process group and reaped
// (TimedOut, TooMuchOutput).
Outcome run(const std::string& path, const std::vector<std::string>& args,
            const Limits& limits = {});

// Kills the process group of every program `run` is waiting for, from any thread: for a
// process that stops waiting for them some other way (a check past its timeout, an
// exporter told to end), so that nothing it started lives on without it.
void killRunning();

}  // namespace meshdeck::process
