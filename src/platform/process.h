#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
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

// Standard output, kept whole in memory mapped apart from the heap (given back whole when
// freed), with its room to spare after it (where a decoder may read past the end). Read
// from a pipe it grows without copying (the kernel moves the pages); from a memory file it
// is the file itself, mapped.
class outputBuffer {
  public:
    outputBuffer() = default;
    ~outputBuffer();
    outputBuffer(outputBuffer&& other) noexcept;
    outputBuffer& operator=(outputBuffer&& other) noexcept;

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    std::string_view view() const { return {data_ ? data_ : "", size_}; }
    operator std::string_view() const { return view(); }

    // Room for at least `n` bytes in all; false when the system has no memory for it (or
    // for more than a mapped file's room).
    bool reserve(std::size_t n);
    // The text of a memory file nothing can write to any more (sealed), mapped read only
    // with a page of room after it; false when it cannot be mapped.
    bool mapSealed(int fd, std::size_t size);
    // The room after the text, at least `n` bytes of it (fewer only when memory runs out),
    // to be filled and then committed.
    std::pair<char*, std::size_t> spare(std::size_t n);
    void commit(std::size_t n) { size_ += n; }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool mappedFile_ = false;
};

struct Outcome {
    enum class Kind { Exited, Signaled, StartFailed, WaitFailed, TimedOut, TooMuchOutput };
    Kind kind = Kind::StartFailed;
    int code = 0;  // exit status, or the signal number
    // Standard output and standard error together, in the order read (writes to the two
    // in quick succession may interleave by chunk, standard error first), as far as the
    // first kMaxCombinedOutput bytes: what a message about the run needs.
    std::string output;
    outputBuffer standardOutput;  // standard output alone, whole

    bool success() const { return kind == Kind::Exited && code == 0; }
    // "exit status 1", "signal: killed", or why the program could not start.
    std::string description;
};

struct Limits {
    // How long the program may take; negative: no limit.
    std::chrono::milliseconds timeout{-1};
    // How much output (both streams together) is read at most.
    std::size_t maxOutput = std::numeric_limits<std::size_t>::max();
    // Standard output written by the program into a memory file instead of a pipe, mapped
    // here once it has ended: a large document is never copied by this process nor waited
    // for a pipe's turn (its growth is looked at every 20 ms against maxOutput). In
    // `output`, standard output then comes after standard error.
    bool outputToMemory = false;
    // The variables of this process's environment the program is not given, by name (the
    // program's own credentials); every variable is passed on when this is empty.
    std::function<bool(std::string_view name)> withheld;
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
