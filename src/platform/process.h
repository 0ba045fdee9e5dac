#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace meshdeck::process {

// Finds an executable like a shell does: a name with a "/" is taken as it is, anything
// else is searched for in the directories of PATH. Empty entries are skipped (never read
// as the working directory), so an unset or empty PATH finds nothing.
Result<std::string> lookPath(std::string_view name);

struct Outcome {
    enum class Kind { Exited, Signaled, StartFailed, WaitFailed };
    Kind kind = Kind::StartFailed;
    int code = 0;  // exit status, or the signal number
    // Standard output and standard error together, in the order read: writes to the two
    // in quick succession may interleave by chunk (standard error first).
    std::string output;
    std::string standardOutput;  // standard output alone

    bool success() const { return kind == Kind::Exited && code == 0; }
    // "exit status 1", "signal: killed", or why the program could not start.
    std::string description;
};

// Runs `path` with `args` (never through a shell), with no standard input, captures its
// output and waits for it to end, without a time limit.
Outcome run(const std::string& path, const std::vector<std::string>& args);

}  // namespace meshdeck::process
